# Sourced by the scripts that draw on a private Xvfb display.
#
#   start_private_display SCREEN      e.g. start_private_display 800x600x24
#
# Starts Xvfb on a display number it picks itself, one no other server holds,
# waits until it accepts connections, exports DISPLAY and sets xvfb_pid for
# the caller to end it. Returns non-zero, with a message, when Xvfb did not
# start: a number picked here could be taken, and a client would then draw on
# someone else's display.
start_private_display() {
    local screen=$1 ready number=
    ready=$(mktemp)
    # Xvfb writes the number to the descriptor once it is ready.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        if [ "$(wc -l <"$ready")" -ge 1 ]; then
            number=$(head -n 1 "$ready")
            break
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$ready"
    if [ -z "$number" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "$(basename "$0"): Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=:$number
}
