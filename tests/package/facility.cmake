# require_facility(NAME): stops the check, marked skipped with the reason,
# where NAME does not work here; in CI, where it must, the check fails.
function(require_facility name)
  execute_process(COMMAND "${SOURCE_DIR}/tests/support/facility" "${name}" OUTPUT_VARIABLE why
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE works)
  if(works EQUAL 0)
    return()
  endif()
  if(DEFINED ENV{CI})
    message(FATAL_ERROR "${name} is needed in CI, but ${why}")
  endif()
  message("SKIPPED: ${name}: ${why}")
  set(skipped TRUE PARENT_SCOPE)
endfunction()
