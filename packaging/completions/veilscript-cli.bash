# bash completion for veilscript-cli
_veilscript_cli() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        -a | --alphabet)
            COMPREPLY=($(compgen -W 'hex letters symbols' -- "$cur"))
            return
            ;;
        -m | --method)
            COMPREPLY=($(compgen -W 'aes128 aes256 blowfish128 blowfish256 blowfish384' -- "$cur"))
            return
            ;;
        --password-file | -i | --input)
            _filedir
            return
            ;;
        -o | --output)
            # qr writes SVG only: folders and .svg files.
            if [[ " ${words[*]:1:cword-1} " == *" qr "* ]]; then
                _filedir svg
            else
                _filedir
            fi
            return
            ;;
        --password-fd | -w | --words)
            return
            ;;
    esac

    local subcommand="" word
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            encode | decode | qr | passphrase)
                subcommand=$word
                break
                ;;
        esac
    done

    if [[ -z $subcommand ]]; then
        COMPREPLY=($(compgen -W 'encode decode qr passphrase --swedish --english --help --version' -- "$cur"))
        return
    fi
    # Each option is taken once, and only one password option: offer the others.
    local -A given=()
    for word in "${words[@]:1:cword-1}"; do
        given[$word]=1
    done
    local group name offered=() taken groups
    # A QR code holds the code as it stands: no password, no method, no raw bytes.
    if [[ $subcommand == qr ]]; then
        groups=('-a --alphabet' '-i --input' '-o --output' '--swedish --english' '--help')
    elif [[ $subcommand == passphrase ]]; then
        groups=('-w --words' '-m --method' '--swedish --english' '--help')
    else
        groups=('-a --alphabet' '-m --method' '--password-file --password-fd -p --ask-password' '--bytes'
            '-i --input' '-o --output' '--swedish --english' '--help')
    fi
    for group in "${groups[@]}"; do
        taken=""
        for name in $group; do
            [[ -n ${given[$name]} ]] && taken=1
        done
        [[ -z $taken ]] && offered+=($group)
    done
    COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
} &&
    complete -F _veilscript_cli veilscript-cli
