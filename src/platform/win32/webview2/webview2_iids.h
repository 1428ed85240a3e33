// The interface identifiers of the WebView2 API: __uuidof where the compiler
// reads them from the header's interface declarations (MSVC); elsewhere the
// IID_ constants the header declares, defined by the SDK's WebView2Guid
// library.
#pragma once

#if defined(_MSC_VER)
#define ORVEX_IID(Interface) __uuidof(Interface)
#else
#define ORVEX_IID(Interface) IID_##Interface
#endif
