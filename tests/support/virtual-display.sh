# start_virtual_display GEOMETRY: starts Xvfb on a display number of its own
# choosing and exports DISPLAY; stop_virtual_display ends it. With
# -displayfd the server takes a free number and holds its lock before it
# tells it, so tests started side by side never share or lose a display (as
# "xvfb-run -a" can, when two runs pick the same free number at once).
start_virtual_display() {
    local geometry=$1 number=
    command -v Xvfb > /dev/null || { echo "missing Xvfb (tools/install-deps.sh installs it)"; exit 1; }
    virtual_display_dir=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3> "$virtual_display_dir/number" \
        2> "$virtual_display_dir/log" &
    virtual_display_pid=$!
    for _ in $(seq 300); do
        # The number comes, ended by a newline, once the server is ready.
        if [[ -s $virtual_display_dir/number && $(tail -c 1 "$virtual_display_dir/number" | wc -l) -eq 1 ]]; then
            number=$(head -n 1 "$virtual_display_dir/number")
            break
        fi
        kill -0 "$virtual_display_pid" 2> /dev/null || break
        sleep 0.1
    done
    if [[ -z $number ]]; then
        echo "Xvfb did not start: $(cat "$virtual_display_dir/log")" >&2
        stop_virtual_display
        exit 1
    fi
    export DISPLAY=:$number
}

stop_virtual_display() {
    if [[ -n ${virtual_display_pid:-} ]]; then
        kill "$virtual_display_pid" 2> /dev/null || true
        wait "$virtual_display_pid" 2> /dev/null || true
        virtual_display_pid=
    fi
    [[ -z ${virtual_display_dir:-} ]] || rm -rf "$virtual_display_dir"
}
