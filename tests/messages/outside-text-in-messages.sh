#!/usr/bin/env bash
# What each program repeats of outside text in a message (an option, an
# argument, a file, a display name, a settings folder) reaches standard error
# escaped: a table of hostile characters through each such message of the
# built programs. No byte of the character reaches standard error raw, its
# escape does, and what the program says stays valid UTF-8.
#   outside-text-in-messages.sh <source dir> <scourlet> <scourlet-native-host>
#       <scourlet-sign-catalog> [<scourlet-app>]
# Without the tray application, or without Xvfb for its settings message,
# those messages are left out, saying so.
set -uo pipefail
source_dir="$1"
tool="$2"
host="$3"
sign="$4"
app="${5:-}"
source "$source_dir/app/tests/program-checks.sh"
export DBUS_SESSION_BUS_ADDRESS="disabled:" LC_ALL=C

names=("ESC" "U+202E" "C1 CSI" "U+200B" "U+2028" "tag letter A" "U+00AD" "U+180E" "invalid byte")
characters=($'\e' $'\xe2\x80\xae' $'\xc2\x9b' $'\xe2\x80\x8b' $'\xe2\x80\xa8' $'\xf3\xa0\x81\x81'
    $'\xc2\xad' $'\xe1\xa0\x8e' $'\xff')
escapes=('\e' '\u{202E}' '\u{009B}' '\u{200B}' '\u{2028}' '\u{E0041}' '\u{00AD}' '\u{180E}' '\xFF')

# Each message: the program run with the character "$1" in what it repeats,
# its standard error into "$work/err".
tool_unknown_option() {
    "$tool" "--x$1" < /dev/null > /dev/null 2> "$work/err"
}
tool_refused_argument() {
    "$tool" "https://a.example/$1x" > /dev/null 2> "$work/err"
}
tool_missing_rules_file() {
    "$tool" --rules "$work/rules$1.json" < /dev/null > /dev/null 2> "$work/err"
}
sign_unknown_command() {
    "$sign" "x$1" > /dev/null 2> "$work/err"
}
sign_unknown_option() {
    "$sign" sign "--x$1" > /dev/null 2> "$work/err"
}
sign_key_id() {
    "$sign" sign --key k --key-id "id$1" --keyset k.json --out o c.json > /dev/null 2> "$work/err"
}
sign_maker_host() {
    "$sign" sign --key k --key-id id --keyset k.json --out o --maker-host "h$1" c.json \
        > /dev/null 2> "$work/err"
}
# A secret key file that is not there: its path is named.
sign_secret_key_path() {
    "$sign" sign --key "$work/key$1" --key-id id --keyset "$work/keys.json" --out "$work/out" \
        "$work/catalog.json" > /dev/null 2> "$work/err"
}
# The settings folder lies under a file, so that it cannot be made.
host_settings_folder() {
    : > "$work/file$1"
    local body='{"action":"setXRedirectChoice","choice":"nitter"}'
    printf '\x31\x00\x00\x00%s' "$body" |
        XDG_CONFIG_HOME="$work/file$1/config" "$host" > /dev/null 2> "$work/err"
    rm -f "$work/file$1"
}
app_unknown_option() {
    "$app" "--x$1" > /dev/null 2> "$work/err"
}
app_display_name() {
    DISPLAY=":9$1" "$app" --check-display > /dev/null 2> "$work/err"
}
# The messages of a running application come from a start each, which takes
# seconds: one start with every character at once serves each character.
all_characters=""
for character in "${characters[@]}"; do
    all_characters+="$character"
done
# Runs "$1" (a function that starts the application and leaves its standard
# error in "$work/err") once, with every character, and hands back what it
# said for each character after.
said_once() {
    if [ ! -e "$work/$1.said" ]; then
        "$1" "$all_characters"
        cp "$work/err" "$work/$1.said"
    fi
    cp "$work/$1.said" "$work/err"
}
# The program writes its settings as it starts; at quit, a folder it cannot
# make is named in the warning that the changes are lost.
settings_folder_start() {
    : > "$work/file$1"
    DISPLAY="$started_display" XDG_CONFIG_HOME="$work/file$1/config" "$app" \
        > /dev/null 2> "$work/err" &
    local pid=$!
    # Quit from its event loop, as its menu quits it.
    cleans_on "$started_display"
    kill -TERM "$pid" 2> /dev/null
    wait "$pid"
    rm -rf "$work/file$1" "$XDG_RUNTIME_DIR/scourlet"
}
app_settings_folder() {
    said_once settings_folder_start
}
# A runtime folder under a file: Qt and the program name it as they pass it
# over for a folder of its own.
runtime_folder_start() {
    : > "$work/file$1"
    XDG_RUNTIME_DIR="$work/file$1/run" DISPLAY="$started_display" "$app" > /dev/null 2> "$work/err" &
    local pid=$!
    for ((tries = 0; tries < 600; tries++)); do
        [ -n "$(find "$TMPDIR/scourlet-$(id -u)" -type s 2> /dev/null)" ] && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -TERM "$pid" 2> /dev/null
    wait "$pid"
    rm -rf "$work/file$1" "$TMPDIR/scourlet-$(id -u)"
}
app_runtime_folder() {
    said_once runtime_folder_start
}
# Qt repeats a style it does not know. Asked of a second start, which ends
# once the first (started here once, in a runtime folder of its own) answered.
style_instance=""
app_style_option() {
    export XDG_RUNTIME_DIR="$work/style-runtime"
    if [ -z "$style_instance" ]; then
        mkdir -p -m 700 "$XDG_RUNTIME_DIR"
        DISPLAY="$started_display" "$app" > /dev/null 2>&1 &
        style_instance=$!
        for ((tries = 0; tries < 600; tries++)); do
            [ -n "$(find "$XDG_RUNTIME_DIR/scourlet" -type s 2> /dev/null)" ] && break
            sleep 0.1
        done
    fi
    DISPLAY="$started_display" "$app" -style "S$1" > /dev/null 2> "$work/err"
    export XDG_RUNTIME_DIR="$work/runtime"
}

messages=(tool_unknown_option tool_refused_argument tool_missing_rules_file host_settings_folder
    sign_unknown_command sign_unknown_option sign_key_id sign_maker_host sign_secret_key_path)
if [ -n "$app" ]; then
    messages+=(app_unknown_option app_display_name)
    if start_xvfb; then
        messages+=(app_settings_folder app_style_option app_runtime_folder)
    else
        echo "no Xvfb that starts: the tray application's running messages are left out" >&2
    fi
else
    echo "no tray application built: its messages are left out" >&2
fi

for message in "${messages[@]}"; do
    for i in "${!names[@]}"; do
        label="$message with ${names[$i]}"
        "$message" "${characters[$i]}"
        grep -qF -- "${characters[$i]}" "$work/err" &&
            fail "$label: the character reaches standard error raw: $(cat -v "$work/err")"
        escape="${escapes[$i]}"
        # Qt has read the option as UTF-8 already: the byte is U+FFFD there.
        if [ "$message" = app_style_option ] && [ "${names[$i]}" = "invalid byte" ]; then
            escape=$'\xef\xbf\xbd'
        fi
        grep -qF -- "$escape" "$work/err" ||
            fail "$label: standard error lacks $escape: $(cat -v "$work/err")"
        iconv -f UTF-8 -t UTF-8 "$work/err" > /dev/null 2>&1 ||
            fail "$label: standard error is not UTF-8: $(cat -v "$work/err")"
    done
done
[ -n "$style_instance" ] && kill -TERM "$style_instance" && wait "$style_instance"

finish
