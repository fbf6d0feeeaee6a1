# The checks the Windows scripts' tests print, one line each, sourced by
# tests/win32/desktop_test.sh and installer_test.sh after they set
# `test_name`. `failures` counts the failed ones; end with finish.

failures=0
pass() { echo "$test_name: ok: $1"; }
fail() {
  echo "$test_name: FAILED: $1"
  failures=$((failures + 1))
}
# same LABEL EXPECTED ACTUAL
same() {
  if [ "$2" = "$3" ]; then
    pass "$1"
  else
    fail "$1"
    diff <(echo "$2") <(echo "$3") | sed 's/^/    /' || true
  fi
}
finish() {
  if [ $failures -ne 0 ]; then
    echo "$test_name: $failures checks failed"
    exit 1
  fi
  echo "$test_name: all checks passed"
}
