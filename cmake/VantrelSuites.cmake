# Run by CTest (from a test program's include file) when the program is newer than its list:
# asks the program for its cases and writes one CTest test for all its suites, or one per suite
# (PER_SUITE in vantrel_add_test). A sanitized program spends half a second or more starting
# (the sanitizers' relocations and global registration), so one start per program, or per suite,
# instead of one per case saves most of the test phase; gtest still runs and reports every case,
# and a fixture's cases share a process as gtest means them to.
#
# Expects: SUITES_EXECUTABLE, SUITES_EXECUTOR (list), SUITES_WORKING_DIR, SUITES_TIMEOUT (seconds
# per case), SUITES_PROPERTIES (list of extra test properties), SUITES_ALONE (cases, "Suite.Case",
# that need a process of their own, e.g. to see what a fresh process has loaded), SUITES_FILE
# (written), SUITES_ONE_PROCESS (all suites but the ALONE cases in one test, SUITES_NAME).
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

set(executor "")
foreach(part IN LISTS SUITES_EXECUTOR)
  string(APPEND executor " [==[${part}]==]")
endforeach()
set(properties "")
foreach(part IN LISTS SUITES_PROPERTIES)
  string(APPEND properties " [==[${part}]==]")
endforeach()

set(content "")
# Longer suites start first (their cost is their number of cases), so none ends the run alone.
function(add_suite_test name filter cases)
  math(EXPR timeout "${SUITES_TIMEOUT} * ${cases}")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  string(APPEND content
    "add_test([=[${name}]=]${executor} [==[${SUITES_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]"
    " --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${SUITES_WORKING_DIR}]==]"
    " TIMEOUT ${timeout} COST ${cases}${properties})\n")
  set(content "${content}" PARENT_SCOPE)
endfunction()

# add_cases_test(name pattern cases alone...): the cases of `pattern` but those named in alone,
# which each get a test of their own first.
function(add_cases_test name pattern cases)
  foreach(case IN LISTS ARGN)
    add_suite_test(${case} ${case} 1)
    math(EXPR cases "${cases} - 1")
  endforeach()
  if(cases GREATER 0)
    set(filter ${pattern})
    if(ARGN)
      list(JOIN ARGN ":" excluded)
      string(APPEND filter "-${excluded}")
    endif()
    add_suite_test(${name} "${filter}" ${cases})
  endif()
  set(content "${content}" PARENT_SCOPE)
endfunction()

if(SUITES_ONE_PROCESS)
  set(cases 0)
  foreach(suite IN LISTS suites)
    math(EXPR cases "${cases} + ${cases_${suite}}")
  endforeach()
  add_cases_test(${SUITES_NAME} "*" ${cases} ${SUITES_ALONE})
else()
  foreach(suite IN LISTS suites)
    set(alone "")
    foreach(case IN LISTS SUITES_ALONE)
      if(case MATCHES "^${suite}\\.")
        list(APPEND alone ${case})
      endif()
    endforeach()
    add_cases_test(${suite} "${suite}.*" ${cases_${suite}} ${alone})
  endforeach()
endif()
file(WRITE ${SUITES_FILE} "${content}")
