cmake_minimum_required(VERSION 3.25)
# The README and the man page give the sysop the same crontab lines.
file(STRINGS "${SOURCE_DIR}/README.md" readme REGEX "^ +(30 4 |PATH=)")
file(STRINGS "${SOURCE_DIR}/docs/man/cinderlattice-maint.1" manual REGEX "^(30 4 |PATH=)")
list(TRANSFORM readme STRIP)
list(TRANSFORM manual REPLACE "\\\\-" "-")
if(NOT readme OR NOT readme STREQUAL manual)
  message(FATAL_ERROR "the crontab lines differ:\n  README: ${readme}\n  man page: ${manual}")
endif()
