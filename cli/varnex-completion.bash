# bash completion for varnex: commands, the options of each command, and
# table paths (database directories and data files).
_varnex() {
  local cur prev words cword
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  local commands="verify repair optimize upgrade info restore clean salvage create-demo help"
  local common="--help --password --password-file -j --jobs"
  local maintenance="$common --progress-steps --json --quiet"
  local options=""

  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  case "${COMP_WORDS[1]}" in
    verify|upgrade) options="$maintenance" ;;
    repair) options="$maintenance --force-index-rebuild --no-backup" ;;
    optimize) options="$maintenance --index --delete-original" ;;
    info) options="$common" ;;
    restore|clean) options="--help" ;;
    salvage) options="--help --like" ;;
    create-demo) options="--help" ;;
    help)
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
      return ;;
  esac

  case "$prev" in
    --password|--index|--progress-steps|-j|--jobs)
      return ;;
    --password-file)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --like)
      _varnex_tables
      return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if [[ "${COMP_WORDS[1]}" == create-demo ]]; then
    COMPREPLY=($(compgen -d -- "$cur"))
    return
  fi
  _varnex_tables
}

# Directories (completed with "/") and data files, offered without ".dat".
_varnex_tables() {
  local item
  COMPREPLY=()
  while IFS= read -r item; do
    if [[ -d "$item" ]]; then
      COMPREPLY+=("$item")
    elif [[ "$item" == *.dat ]]; then
      COMPREPLY+=("${item%.dat}")
    fi
  done < <(compgen -f -- "$cur")
  compopt -o nospace -o filenames 2>/dev/null
}

complete -F _varnex varnex
