# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# A ctest run in which every test must run.

# Runs a command that ends in ctest's arguments (ctest itself, or one that
# runs it with them, as on_virtual_display does), ctest writing its results
# as JUnit to a folder of its own, and fails where any test did not run:
# skipped (GoogleTest's "[  SKIPPED ]", as when a suite's set-up fails),
# disabled, or not run for any other reason,
# naming each with its output. ctest counts a skipped or disabled test as
# no failure; here it is one. It fails too where the results are missing
# or not as ctest writes them: it cannot pass having read none.
#   ctest_every_test_runs COMMAND... [CTEST ARGUMENTS...]
# Its status is ctest's where ctest failed, otherwise 1 where a test did
# not run. A subshell, whose folder goes with it, and which fails as a
# whole wherever it is called from (errexit is off under `||`). On SIGTERM
# or SIGINT, once the command has ended, its folder goes too.
ctest_every_test_runs() (
    results=$(mktemp -d) || exit 1
    trap 'rm -rf "$results"' EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    status=0
    "$@" --output-junit "$results/tests.xml" || status=$?
    if [ ! -s "$results/tests.xml" ]; then
        echo "ctest wrote no results: whether every test ran cannot be told" >&2
        exit $((status ? status : 1))
    fi
    judged=0
    awk "$junit_not_run" "$results/tests.xml" >&2 || judged=$?
    [ "$judged" -eq 0 ] || exit $((status ? status : 1))
    exit "$status"
)

# Reads ctest's JUnit file: the suite's start tag (its attributes a line
# each) gives the number of tests; each test is a <testcase> line with its
# name and status, then its <skipped message=...>, if any, and its output
# in <system-out>. Text is escaped there, so that no "<" in it starts an
# element. Prints each test that did not run, its reason and its output,
# then their names together, and exits 1; where the file is not as read
# here, says so and exits 2.
# shellcheck disable=SC2016  # awk's own variables
junit_not_run='
function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
    return s
}
# The value of the attribute key on this line, or "" with none.
function attribute(key) {
    if (!match($0, "[ \t]" key "=\"[^\"]*\"")) return ""
    found = 1
    return unescape(substr($0, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
}
function cannot_tell(why) {
    print "the results ctest wrote " why ": whether every test ran cannot be told"
    unreadable = 1
    exit 2
}
function report() {
    if (name == "") return
    print "did not run: " name " (" reason "), " (output == "" ? "printing nothing" : "printing:")
    printf "%s", output
    names = names "    " name "\n"
    name = ""
}
/^[ \t]*<testsuite([ \t]|$)/ { header = 1 }
header { found = 0; value = attribute("tests"); if (found) total = value }
header && />/ { header = 0 }
/^[ \t]*<testcase([ \t]|$)/ {
    report()
    cases++
    found = 0; case_name = attribute("name"); has_name = found
    found = 0; status = attribute("status")
    if (!has_name || !found) cannot_tell("have a test without its name or status")
    if (status == "notrun" || status == "disabled") {
        name = case_name; reason = status; output = ""; not_run++
    } else if (status != "run" && status != "fail") {
        cannot_tell("give " case_name " the status \"" status "\"")
    }
    next
}
name != "" && /^[ \t]*<skipped[ \t]/ { reason = attribute("message"); next }
name != "" && /^[ \t]*<system-out>/ { sub(/^[ \t]*<system-out>/, ""); in_output = 1 }
in_output {
    last = sub(/<\/system-out>.*/, "")
    if ($0 != "" || !last) output = output "    " unescape($0) "\n"
    if (last) in_output = 0
}
END {
    if (unreadable) exit 2
    report()
    if (cases == 0) cannot_tell("name no test")
    if (total == "" || total + 0 != cases)
        cannot_tell("list " cases " tests of " (total == "" ? "no number" : total))
    if (not_run) {
        printf "%d of %d tests did not run, and every test must run here:\n%s", not_run, cases, names
        exit 1
    }
}'
