# Runs every benchmark once with --smoke (a small database, one run of each step, no
# target judged) and fails when one of them cannot run to its end. Timings belong to
# the full runs by hand (README.md); this only keeps every benchmark runnable.
#
#   cmake -DBENCHMARKS=<program>|<program>|... -P smoke.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" benchmarks "${BENCHMARKS}")
if(NOT benchmarks)
  message(FATAL_ERROR "no benchmarks given")
endif()

# Microseconds since the epoch (the seconds, then the six digits of their fraction).
function(now_us out)
  string(TIMESTAMP value "%s%f" UTC)
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(seconds_text microseconds out)
  math(EXPR tenths "(${microseconds} + 50000) / 100000")
  math(EXPR whole "${tenths} / 10")
  math(EXPR fraction "${tenths} % 10")
  set(${out} "${whole}.${fraction} s" PARENT_SCOPE)
endfunction()

set(failed "")
now_us(all_started)
foreach(program IN LISTS benchmarks)
  get_filename_component(name "${program}" NAME)
  now_us(started)
  # A benchmark that hangs must not hold the whole suite.
  execute_process(
    COMMAND "${program}" --smoke
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 120)
  now_us(ended)
  math(EXPR spent "${ended} - ${started}")
  seconds_text(${spent} spent_text)
  if(result STREQUAL "0")
    message(STATUS "${name}: ran to its end in ${spent_text}")
  else()
    message(STATUS "${name}: FAILED (${result}) after ${spent_text}\n--- output\n${output}--- errors\n${errors}---")
    list(APPEND failed ${name})
  endif()
endforeach()
now_us(all_ended)
math(EXPR all_spent "${all_ended} - ${all_started}")
seconds_text(${all_spent} all_text)
list(LENGTH benchmarks count)
if(failed)
  string(REPLACE ";" ", " failed_text "${failed}")
  message(FATAL_ERROR "benchmarks that did not run to their end: ${failed_text} (all ${count} in ${all_text})")
endif()
message(STATUS "all ${count} benchmarks ran to their end in ${all_text}")
