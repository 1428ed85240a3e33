# orvex-bridge: prints the kiosk's page scripts and the navigation decision
# for inputs given on its command line (page-side tests and dashboard authors).
if(TARGET orvex_posix)
  add_executable(orvex-bridge ${CMAKE_SOURCE_DIR}/tools/orvex-bridge/main.cpp)
  target_link_libraries(orvex-bridge PRIVATE orvex_core orvex_sim orvex_posix)
  orvex_warnings(orvex-bridge)
endif()
