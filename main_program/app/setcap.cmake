# Post-build: grants the program its capabilities when the build runs as root; never fails the build.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(rc EQUAL 0 AND uid STREQUAL "0")
  execute_process(COMMAND "${SETCAP}" cap_net_bind_service,cap_net_raw,cap_setpcap+ep "${PROGRAM}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(STATUS "setcap could not grant capabilities to ${PROGRAM}: ${err}")
  endif()
endif()
