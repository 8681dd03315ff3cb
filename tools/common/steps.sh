# shellcheck shell=bash
# Sourced by the tools' scripts: a long job as a few steps, each announced in
# one line (what it does, how long it usually takes, where its log is) and
# closed with its time; what the step's programs print goes to its log,
# which is shown only when the step fails. TOVALY_VERBOSE=1 shows everything
# as it comes instead.
#
# STEP_TAG names the script in the lines (set it before the first step).

STEP_TAG=${STEP_TAG:-tovaly}

stepSay() { echo "$STEP_TAG: $*" >&2; }

# runStep LOG TEXT USUAL COMMAND...: runs COMMAND with its output in LOG.
# USUAL is how long the step usually takes ("" for a short one). On failure
# prints the log's end and exits with the command's status.
runStep() {
    local log=$1 text=$2 usual=$3 start=$SECONDS rc=0
    shift 3
    mkdir -p "$(dirname "$log")"
    if [ -n "$usual" ]; then
        stepSay "$text (usually $usual; log: ${log#"$PWD"/}) ..."
    else
        stepSay "$text ..."
    fi
    # COMMAND runs in a subshell with errexit on, so that a shell function
    # stops at its first failing command.
    set +e
    if [ "${TOVALY_VERBOSE:-0}" = 1 ]; then
        (
            set -euo pipefail
            "$@"
        ) 2>&1 </dev/null | tee "$log" >&2
        rc=${PIPESTATUS[0]}
    else
        (
            set -euo pipefail
            "$@"
        ) >"$log" 2>&1 </dev/null
        rc=$?
    fi
    set -e
    if [ "$rc" -ne 0 ]; then
        stepSay "FAILED after $((SECONDS - start)) s (exit $rc): $text; the log's end:"
        tail -n 40 "$log" | sed 's/^/  | /' >&2
        stepSay "the whole log: $log"
        exit "$rc"
    fi
    if [ $((SECONDS - start)) -ge 2 ]; then
        stepSay "  done in $((SECONDS - start)) s"
    fi
}
