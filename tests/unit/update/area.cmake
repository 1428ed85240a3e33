# The updater tests run the real tools: minisign for keys and signatures,
# openssl for a test certificate authority, zip for archives and Node.js for
# the loopback HTTPS server.
foreach(tool node minisign openssl zip)
  string(TOUPPER ${tool} tool_upper)
  find_program(ORVEX_TEST_${tool_upper} ${tool})
  if(NOT ORVEX_TEST_${tool_upper})
    message(FATAL_ERROR "${tool} not found: the updater tests need it (see tools/deps/update.apt)")
  endif()
  target_compile_definitions(${target} PRIVATE ORVEX_TEST_${tool_upper}="${ORVEX_TEST_${tool_upper}}")
endforeach()
