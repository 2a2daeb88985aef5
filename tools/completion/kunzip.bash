# bash completion for kunzip: its options, folders after -d, and zip archives (then
# the names in the archive) elsewhere.
_kunzip() {
  local cur=${2-} prev=${3-}
  COMPREPLY=()
  case $prev in
    -d)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    -P) return ;;
    -O)
      mapfile -t COMPREPLY < <(compgen -W 'CP437 CP850 CP866 CP1251 CP1252 UTF-8' -- "$cur")
      return
      ;;
    --jobs) return ;;
  esac
  if [[ ${COMP_WORDS[1]-} == -Z* && $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-1 -2 -s -m -l -h -t -T -z -M -C -x' -- "$cur")
    return
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-l -v -t -p -c -z -Z -Z1 -T -d -j -o -n -u -f -x -C -W -P -O -q -a -aa -b -L -LL
      -U -UU -D -DD -X -K -M -V --jobs -h --help --version' -- "$cur")
    return
  fi
  # The first word that is no option nor an option's value is the archive.
  local i archive=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -d | -P | -O | --jobs) ((i++)) ;;
      -*) ;;
      *)
        archive=${COMP_WORDS[i]}
        break
        ;;
    esac
  done
  if [[ -z $archive ]]; then
    local IFS=$'\n'
    mapfile -t COMPREPLY < <(compgen -f -X '!*.@(zip|ZIP|exe|EXE)' -- "$cur"; compgen -d -- "$cur")
    return
  fi
  # The entries' names, as masks.
  mapfile -t COMPREPLY < <(compgen -W "$(kunzip -Z1 "$archive" 2>/dev/null)" -- "$cur")
}
shopt -s extglob
complete -F _kunzip kunzip
