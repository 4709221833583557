# The demo: a sample game world in the build tree, one maintenance run over
# it, and the bulletins it wrote shown in UTF-8 with the exit status.
# Called by the `demo` target with COMPANION, MAINT and DIR set.
execute_process(COMMAND "${COMPANION}" sample "${DIR}" --records 40 --humans 25 --seed 2026 --force
                RESULT_VARIABLE sampled)
if(NOT sampled EQUAL 0)
  message(FATAL_ERROR "could not write the sample world")
endif()
execute_process(COMMAND "${MAINT}" WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE fatal)
foreach(bulletin SCORES.TXT UserList.Txt)
  execute_process(COMMAND iconv -f CP437 -t UTF-8 "${DIR}/${bulletin}" OUTPUT_VARIABLE text RESULT_VARIABLE converted)
  if(NOT converted EQUAL 0)
    message(FATAL_ERROR "could not convert ${bulletin}")
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  message("\n==> ${DIR}/${bulletin}\n${text}")
endforeach()
message("${fatal}cinderlattice-maint exit status: ${status}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the maintenance run failed")
endif()
