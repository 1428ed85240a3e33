option(ORVEX_BUILD_TESTS "Build the test suite" ON)
option(ORVEX_BUILD_BENCHMARKS "Build the Google Benchmark suite" ON)
option(ORVEX_WERROR "Treat warnings as errors" ON)
set(ORVEX_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")

# Deployment settings. The defaults are TEST VALUES: a release build must set
# its own update endpoint and public key (see README, "Build settings").
set(ORVEX_UPDATE_ENDPOINT "https://127.0.0.1:8443/orvex/latest.json"
    CACHE STRING "Release manifest address (TEST VALUE by default)")
set(ORVEX_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEU0QkE3MzE3RjZDMUJFMwpSV1RqRzJ4L01hZExqbWdFRHp5NDF0dGpGa0Z3bVUwNnFMeXphdWtESjNHTm9yMGRXSlc3NVRuWQo="
    CACHE STRING "Base64 of the minisign public key file that signs releases (TEST VALUE by default)")
set(ORVEX_BUNDLE_TYPE "unknown" CACHE STRING "Installer kind this copy ships in: nsis, msi or unknown")
set(ORVEX_STREAMING_DOMAIN "twitch.tv" CACHE STRING "Bare domain of the streaming service for the sign-in window")
set(ORVEX_SIGN_IN_HOSTS
    "id.twitch.tv,passport.twitch.tv,accounts.google.com,appleid.apple.com,www.facebook.com,m.facebook.com"
    CACHE STRING "Comma-separated hosts the sign-in window may show besides the service's own three \
(its sign-in services and the identity providers it offers); every other site opens in the system's browser")
set(ORVEX_DOWNLOAD_PAGE "https://lanterbrook.com/orvex/download"
    CACHE STRING "Address of the download page named by the splash page")
