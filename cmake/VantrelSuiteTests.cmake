# The CTest tests of a test program, written as text for an include file: by the listing
# (VantrelSuites.cmake, when CTest runs) for a program with a test per suite, and at configure time
# (vantrel_discover_suites) for a program whose suites share one process, which needs no listing.
#
# Expects: SUITES_EXECUTABLE, SUITES_EXECUTOR (list), SUITES_WORKING_DIR, SUITES_TIMEOUT (seconds
# per case), SUITES_PROPERTIES (list of extra test properties). Appends to `content`.

set(_suites_executor "")
foreach(part IN LISTS SUITES_EXECUTOR)
  string(APPEND _suites_executor " [==[${part}]==]")
endforeach()
set(_suites_properties "")
foreach(part IN LISTS SUITES_PROPERTIES)
  string(APPEND _suites_properties " [==[${part}]==]")
endforeach()

# Longer suites start first (their cost is their number of cases), so none ends the run alone.
function(add_suite_test name filter cases)
  math(EXPR timeout "${SUITES_TIMEOUT} * ${cases}")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  string(APPEND content
    "add_test([=[${name}]=]${_suites_executor} [==[${SUITES_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]"
    " --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${SUITES_WORKING_DIR}]==]"
    " TIMEOUT ${timeout} COST ${cases}${_suites_properties})\n")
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
