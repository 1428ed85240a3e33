#!/usr/bin/env bash
# Fetches the WebView2 SDK (the NuGet package Microsoft.Web.WebView2, at the
# pinned version) with dotnet into a folder of the build, and prints the
# folder of its native build files (include/ and x64/), the one
# ORVEX_WEBVIEW2_SDK names. Nothing of the package goes into the repository.
#
# Usage: tools/win32/fetch-webview2-sdk.sh [<folder>]   (default build/webview2-sdk)
set -euo pipefail

version=1.0.4314.35
here=$(cd "$(dirname "$0")" && pwd)
folder=$(realpath -m "${1:-$here/../../build/webview2-sdk}")
native="$folder/packages/microsoft.web.webview2/$version/build/native"

if [ -f "$native/include/WebView2.h" ] && [ -f "$native/x64/WebView2Loader.dll.lib" ]; then
  echo "$native"
  exit 0
fi
if ! command -v dotnet >/dev/null 2>&1; then
  echo "fetch-webview2-sdk: dotnet (the .NET SDK) is needed to fetch Microsoft.Web.WebView2 $version" >&2
  exit 1
fi

mkdir -p "$folder"
# A project that only downloads the package: no framework reference is
# resolved and nothing is built.
cat >"$folder/fetch.csproj" <<XML
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net10.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include="Microsoft.Web.WebView2" Version="[$version]" />
  </ItemGroup>
</Project>
XML
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
if ! dotnet restore "$folder/fetch.csproj" --packages "$folder/packages" >"$folder/restore.log" 2>&1; then
  cat "$folder/restore.log" >&2
  echo "fetch-webview2-sdk: dotnet could not restore Microsoft.Web.WebView2 $version" >&2
  exit 1
fi
for file in include/WebView2.h include/WebView2EnvironmentOptions.h x64/WebView2Loader.dll x64/WebView2Loader.dll.lib; do
  if [ ! -f "$native/$file" ]; then
    echo "fetch-webview2-sdk: the package has no $file (looked in $native)" >&2
    exit 1
  fi
done
echo "$native"
