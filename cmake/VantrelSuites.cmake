# Run by CTest (from a test program's include file) when the program is newer than its list: asks
# a program whose suites each get a process (PER_SUITE in vantrel_add_test) for its cases and
# writes one CTest test per suite. A sanitized program spends half a second or more starting (the
# sanitizers' relocations and global registration), so one start per suite instead of one per
# case saves most of the test phase; gtest still runs and reports every case, and a fixture's
# cases share a process as gtest means them to. The other programs run all their suites in one
# process and need no listing (vantrel_discover_suites).
#
# Expects: SUITES_EXECUTABLE, SUITES_EXECUTOR (list), SUITES_WORKING_DIR, SUITES_TIMEOUT (seconds
# per case), SUITES_PROPERTIES (list of extra test properties), SUITES_ALONE (cases, "Suite.Case",
# that need a process of their own, e.g. to see what a fresh process has loaded), SUITES_FILE
# (written).
execute_process(
  COMMAND ${SUITES_EXECUTOR} ${SUITES_EXECUTABLE} --gtest_list_tests
  WORKING_DIRECTORY ${SUITES_WORKING_DIR}
  TIMEOUT 120
  RESULT_VARIABLE listed
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors)
if(NOT listed EQUAL 0)
  file(REMOVE ${SUITES_FILE})
  message(FATAL_ERROR "${SUITES_EXECUTABLE} could not list its tests (${listed}):\n${listing}${listing_errors}")
endif()

# gtest lists "Suite." (a typed or named suite may follow it with "  # ...") and then its cases,
# each indented by two spaces.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(cases_${suite} 0)
  elseif(suite AND line MATCHES "^  [^ ]")
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
  endif()
endforeach()

set(content "")
include(${CMAKE_CURRENT_LIST_DIR}/VantrelSuiteTests.cmake)

foreach(suite IN LISTS suites)
  set(alone "")
  foreach(case IN LISTS SUITES_ALONE)
    if(case MATCHES "^${suite}\\.")
      list(APPEND alone ${case})
    endif()
  endforeach()
  add_cases_test(${suite} "${suite}.*" ${cases_${suite}} ${alone})
endforeach()
file(WRITE ${SUITES_FILE} "${content}")
