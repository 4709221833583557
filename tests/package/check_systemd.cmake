# The shipped services, timer and path unit, installed into a scratch root:
# systemd's own checker finds nothing wrong with them, and rates each
# service's exposure at most 1.2 as shipped (it keeps what becoming the
# directory's owner takes), and the night's at most 0.5 once the sysop's
# drop-in names the game's account and gives that up, as the guide says.
include("${CMAKE_CURRENT_LIST_DIR}/facility.cmake")
require_facility(systemd-analyze)
if(skipped)
  return()
endif()
set(root "${BINARY_DIR}/systemd-check")
file(REMOVE_RECURSE "${root}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix /usr
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "could not stage the installation")
endif()
# The targets every unit is ordered against, as the system has them.
execute_process(COMMAND sh -c "cp -a /usr/lib/systemd/system/*.target /usr/lib/systemd/system/*.slice \"$0\""
                        "${root}/usr/lib/systemd/system")

set(instance cinderlattice-maint@srv-bbs-doors-cinderlattice)
set(league cinderlattice-league@srv-bbs-doors-cinderlattice)
execute_process(COMMAND systemd-analyze verify --man=no --root=${root} ${instance}.service ${instance}.timer
                        ${league}.service ${league}.path
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE verified)
if(NOT verified EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify:\n${said}")
endif()
# rate(LIMIT [UNIT]): the service's exposure (the night's, or UNIT's), as
# configured now, is at most LIMIT.
function(rate limit)
  set(unit ${instance})
  if(ARGC GREATER 1)
    set(unit ${ARGV1})
  endif()
  execute_process(COMMAND systemd-analyze security --offline=true --root=${root} ${unit}.service
                  OUTPUT_VARIABLE rating ERROR_VARIABLE rating RESULT_VARIABLE rated)
  string(REGEX MATCH "Overall exposure level for [^:]*: ([0-9.]+)" found "${rating}")
  if(NOT found)
    message(FATAL_ERROR "no rating:\n${rating}")
  endif()
  message("exposure ${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_1 GREATER ${limit})
    message(FATAL_ERROR "the service is rated ${CMAKE_MATCH_1}, above ${limit}:\n${rating}")
  endif()
endfunction()
rate(1.2)
rate(1.2 ${league})
file(WRITE "${root}/etc/systemd/system/${instance}.service.d/override.conf" "[Service]\nUser=bbs\nGroup=bbs\nCapabilityBoundingSet=\nPrivateUsers=yes\nSystemCallFilter=~@setuid\n")
rate(0.5)
