# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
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

string(REGEX MATCH "^([0-9]+)-0*([0-9]+)-0*([0-9]+)$" dateParts "${releaseDate}")
set(dateYear ${CMAKE_MATCH_1})
set(dateMonth ${CMAKE_MATCH_2})
set(dateDay ${CMAKE_MATCH_3})

# Days since 1970-01-01, with the months counted from March so that a leap
# day comes last.
set(year ${dateYear})
if(dateMonth LESS_EQUAL 2)
  math(EXPR year "${year} - 1")
  math(EXPR month "${dateMonth} + 9")
else()
  math(EXPR month "${dateMonth} - 3")
endif()
math(EXPR releaseDay "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 \
  + (153 * ${month} + 2) / 5 + ${dateDay} - 1 - 719468")
math(EXPR releaseEpoch "${releaseDay} * 86400")

# The release date as Debian's change log writes it, in English whatever
# the locale: "Tue, 15 Dec 2026 00:00:00 +0000". 1970-01-01 was a Thursday.
set(weekdayNames Sun Mon Tue Wed Thu Fri Sat)
set(monthNames Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR weekday "(${releaseDay} + 4) % 7")
math(EXPR monthIndex "${dateMonth} - 1")
list(GET weekdayNames ${weekday} weekdayName)
list(GET monthNames ${monthIndex} monthName)
string(SUBSTRING "${releaseDate}" 8 2 dayOfMonth)
set(debianDate "${weekdayName}, ${dayOfMonth} ${monthName} ${dateYear} 00:00:00 +0000")

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(releaseEpoch $ENV{SOURCE_DATE_EPOCH})
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${releaseEpoch})
endif()
