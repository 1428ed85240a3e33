// Windows facilities that have no meaning on a Linux desktop, in one place.
// The core treats each as unavailable and runs nothing for it:
// - the edge-swipe policy (a Windows touch-gesture policy in the registry):
//   the adapter has no registry, so the policy is never written;
// - the remote-desktop metric: X11Desktop::is_remote_session is always false;
// - the backend's scheduled logon task and PowerShell: the core asks for
//   them by their Windows paths, which do not exist here, so starting them
//   fails and the core's "not installed / could not start" paths apply;
// - the corner preference: no such window attribute on X11;
// - self-update: packages update the shell (UpdateMode::kUnavailable);
// - WebView2's browser arguments and the render-GPU pinning: WebKitGTK
//   renders with the GPU the X server uses; the arguments are not applied.
#pragma once
