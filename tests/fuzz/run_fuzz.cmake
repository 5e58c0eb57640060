# Runs one fuzz target for $FUZZ_SECONDS seconds (default 60) from a fresh seed corpus.
# -D FUZZER=<binary> KIND=url_fuzz|form_fuzz SHARED_DIR=<shared data> WORK_DIR=<scratch folder>
set(seconds 60)
if(DEFINED ENV{FUZZ_SECONDS} AND "$ENV{FUZZ_SECONDS}" MATCHES "^[0-9]+$")
  set(seconds $ENV{FUZZ_SECONDS})
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/corpus" "${WORK_DIR}/seeds")

# Seeds: the conformance inputs (still JSON-escaped, which does no harm to a seed) for the URL
# parser, the queries of the navigation URLs for form decoding.
set(count 0)
if(KIND STREQUAL "url_fuzz")
  file(STRINGS "${SHARED_DIR}/conformance/url/urltestdata.json" lines REGEX "^ *\"input\": \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^ *\"input\": \"(.*)\",?$" "\\1" seed "${line}")
    file(WRITE "${WORK_DIR}/seeds/${count}" "${seed}")
    math(EXPR count "${count} + 1")
  endforeach()
else()
  file(STRINGS "${SHARED_DIR}/bench/nav-urls.txt" lines LIMIT_COUNT 300)
  foreach(line IN LISTS lines)
    string(FIND "${line}" "?" q)
    if(q GREATER -1)
      math(EXPR q "${q} + 1")
      string(SUBSTRING "${line}" ${q} -1 seed)
      file(WRITE "${WORK_DIR}/seeds/${count}" "${seed}")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
endif()
message(STATUS "${KIND}: ${count} seeds, ${seconds} s")

execute_process(
  COMMAND "${FUZZER}" -max_total_time=${seconds} -timeout=10 -max_len=16384 -print_final_stats=1
          -artifact_prefix=${WORK_DIR}/ "${WORK_DIR}/corpus" "${WORK_DIR}/seeds"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${KIND} found a fault (exit ${rc}); the input is in ${WORK_DIR}/")
endif()
