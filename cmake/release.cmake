# The release date of this version (the version itself is the project's),
# and the release's one time: every file time and header in what is built
# from these sources takes it. Included by CMakeLists.txt; run as
#   cmake -P cmake/release.cmake
# it prints the time, for the scripts that pack the release.
#
# The time is midnight UTC at the start of the release date, in seconds
# since 1970 (SOURCE_DATE_EPOCH), unless the environment sets one, which
# then wins. It is worked out from the date in the sources, not from git,
# so that a source tarball, which has no history, rebuilds to the same
# bytes.
set(releaseDate 2026-12-15)
set(debianDate "Tue, 15 Dec 2026 00:00:00 +0000")  # the release date, as Debian writes it

string(REGEX MATCH "^([0-9]+)-0*([0-9]+)-0*([0-9]+)$" dateParts "${releaseDate}")
set(year ${CMAKE_MATCH_1})
set(month ${CMAKE_MATCH_2})
set(day ${CMAKE_MATCH_3})
if(month LESS_EQUAL 2)  # months counted from March, so that a leap day comes last
  math(EXPR year "${year} - 1")
  math(EXPR month "${month} + 9")
else()
  math(EXPR month "${month} - 3")
endif()
math(EXPR releaseEpoch "(${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 \
  + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468) * 86400")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(releaseEpoch $ENV{SOURCE_DATE_EPOCH})
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${releaseEpoch})
endif()
