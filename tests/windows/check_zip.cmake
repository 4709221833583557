# The Windows download: packs the zip as the windows preset does, checks what
# it holds, and unpacks it into UNPACKED, where the Wine tests take the
# programs from.
file(REMOVE_RECURSE "${BINARY_DIR}/zip-check" "${UNPACKED}")
execute_process(COMMAND "${CPACK}" -G ZIP --config "${BINARY_DIR}/CPackConfig.cmake" -B "${BINARY_DIR}/zip-check"
                RESULT_VARIABLE packed OUTPUT_QUIET)
file(GLOB zips "${BINARY_DIR}/zip-check/*.zip")
list(LENGTH zips count)
if(NOT packed EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no single zip: ${zips}")
endif()
file(MAKE_DIRECTORY "${UNPACKED}")
file(ARCHIVE_EXTRACT INPUT ${zips} DESTINATION "${UNPACKED}")
file(GLOB_RECURSE held RELATIVE "${UNPACKED}" "${UNPACKED}/*")
list(SORT held)
set(expected cinderlattice.exe cinderlattice-maint.exe CL-NIGHT.BAT LICENSE.txt README.txt)
set(texts README.txt "${SOURCE_DIR}/README.md" LICENSE.txt "${SOURCE_DIR}/LICENSE")
# libsodium's licence, where the companion is linked with it.
if(SODIUM_LICENSE)
  list(APPEND expected LIBSODIUM-LICENSE.txt)
  list(APPEND texts LIBSODIUM-LICENSE.txt "${SODIUM_LICENSE}")
endif()
list(TRANSFORM expected PREPEND "${FOLDER}/")
list(SORT expected)
if(NOT held STREQUAL expected)
  message(FATAL_ERROR "the zip holds\n  ${held}\nnot\n  ${expected}")
endif()
# The texts as Windows editors show them: every line ends CR LF, and they
# say what the sources say.
while(texts)
  list(POP_FRONT texts packed_name source_name)
  # Read as hex (a plain read drops the CRs), one "xx," per byte.
  file(READ "${UNPACKED}/${FOLDER}/${packed_name}" packed HEX)
  file(READ "${source_name}" source HEX)
  string(REGEX REPLACE "(..)" "\\1," packed "${packed}")
  string(REGEX REPLACE "(..)" "\\1," source "${source}")
  if(packed MATCHES "(^|,)([^0].|0[^d]),0a," OR packed MATCHES "^0a," OR NOT packed MATCHES "0d,0a,$")
    message(FATAL_ERROR "${packed_name} has a line that does not end CR LF")
  endif()
  string(REPLACE "0d,0a," "0a," unix "${packed}")
  if(NOT unix STREQUAL source)
    message(FATAL_ERROR "${packed_name} is not ${source_name} with CR LF line ends")
  endif()
endwhile()
