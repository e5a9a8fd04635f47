# Shared by the fake agents.
uuid() { cat /proc/sys/kernel/random/uuid; }
# Every start goes to ~/agents.log as "started|resumed KIND ID DIRECTORY"; a resume is also shown.
report() { echo "$1 $2 $3 $PWD" >> "$HOME/agents.log"; }
resumed() { echo "resumed $1 session $2"; report resumed "$1" "$2"; }
json_text() { local s=${1//\\/\\\\}; printf '%s' "${s//\"/\\\"}"; }
