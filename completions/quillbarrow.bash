# bash completion for quillbarrow: installed as
# share/bash-completion/completions/quillbarrow, which bash-completion loads
# the first time the command is completed.
#
# Completes the options after the two paths, files for the paths, and after
# /song the song names of the audio archive named on the line (read from
# `quillbarrow ARCHIVE /list`), with "all" and the song numbers; after /to
# those of the output archive.

# The options and the number of arguments each takes; a test checks them
# against the tool's own table.
_quillbarrow_options="/keepdummy:0 /keepredundant:0 /keepfirst:0 /keepall:0
/zrt:1 /chunk:0 /nochunk:0 /fixdro:0 /convert:2 /truncate:2 /rate:1 /song:1
/to:1 /bank:1 /list:0 /force:0 /keeprate:0 /dryrun:0 /quiet:0 /external:0"

# Prints the number of arguments option $1 takes, or nothing.
_quillbarrow_arg_count() {
  local entry
  for entry in $_quillbarrow_options; do
    if [[ ${entry%:*} == "${1,,}" ]]; then
      echo "${entry#*:}"
      return
    fi
  done
}

# Prints the song numbers and names of the archive $2 as the tool $1 lists
# them: the name is the column of 15 after the seconds.
_quillbarrow_songs() {
  local line name
  "$1" "$2" /list 2>/dev/null | while IFS= read -r line; do
    [[ $line =~ ^\ *([0-9]+)\ +[0-9]+\ +[0-9]+\ +[0-9]+\ +[0-9.]+\ \ (.{15}) ]] ||
      continue
    echo "${BASH_REMATCH[1]}"
    name=${BASH_REMATCH[2]%"${BASH_REMATCH[2]##*[! ]}"}
    [[ -n $name && $name != *'?'* ]] && echo "$name"
  done
}

# Whether $1 names an archive's data file, as the tool looks for one.
_quillbarrow_is_archive() {
  local name=${1##*/}
  [[ ${name^^} == AUDIOT.* || ${name^^} == AUDIO.* ]] && [[ -f $1 ]]
}

# Completes the word after /song ("all", and the numbers and names of the
# archive named first or second on the line) or after /to (those of the
# output archive), matched in any case: $1 the word, $2 the option.
_quillbarrow_song() {
  local archive="" song songs="all" sides=("${COMP_WORDS[1]}" "${COMP_WORDS[2]}")
  [[ $2 == /to ]] && songs="" sides=("${COMP_WORDS[2]}")
  for archive in "${sides[@]}" ""; do
    [[ -n $archive ]] && _quillbarrow_is_archive "$archive" && break
  done
  [[ -n $archive ]] && songs+=$'\n'$(_quillbarrow_songs "${COMP_WORDS[0]}" "$archive")
  songs=${songs#$'\n'}
  local IFS=$'\n'
  for song in $songs; do
    [[ ${song,,} == "${1,,}"* ]] && COMPREPLY+=("$song")
  done
}

_quillbarrow() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if ((COMP_CWORD <= 2)); then
    # The paths; a listing takes the place of the output.
    ((COMP_CWORD == 2)) && [[ /list == "${cur,,}"* && -n $cur ]] && COMPREPLY+=(/list)
    local IFS=$'\n'
    COMPREPLY+=($(compgen -f -- "$cur"))
    return
  fi
  # The option whose arguments the word is among, if any.
  local i=3 count option=""
  while ((i < COMP_CWORD)); do
    count=$(_quillbarrow_arg_count "${COMP_WORDS[i]}")
    if ((i + ${count:-0} >= COMP_CWORD)); then
      option=${COMP_WORDS[i],,}
      break
    fi
    ((i += ${count:-0} + 1))
  done
  if [[ -z $option ]]; then
    local entry words=""
    for entry in $_quillbarrow_options; do words+=" ${entry%:*}"; done
    COMPREPLY=($(compgen -W "$words" -- "${cur,,}"))
  elif [[ $option == /song || $option == /to ]]; then
    _quillbarrow_song "$cur" "$option"
  elif [[ $option == /bank ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -o filenames -F _quillbarrow quillbarrow
