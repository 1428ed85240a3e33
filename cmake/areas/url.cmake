# The URL parser's IDNA conversion on Linux comes from libidn2 (the POSIX
# adapter); the portable core needs no library.
if(TARGET orvex_posix)
  if(PkgConfig_FOUND)
    pkg_check_modules(LIBIDN2 QUIET IMPORTED_TARGET libidn2)
  endif()
  if(NOT LIBIDN2_FOUND)
    message(FATAL_ERROR "libidn2 not found: install libidn2-dev (Debian)")
  endif()
  target_link_libraries(orvex_posix PRIVATE PkgConfig::LIBIDN2)
endif()
