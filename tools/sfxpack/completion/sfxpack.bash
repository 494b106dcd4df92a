# bash completion for sfxpack
_sfxpack() {
    local cur prev words cword
    _init_completion || return
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W 'build inspect extract --help --version' -- "$cur"))
        return
    fi
    case $prev in
    -o | --stub)
        _filedir exe
        return
        ;;
    --zip)
        _filedir zip
        return
        ;;
    --files)
        _filedir -d
        return
        ;;
    --licence | --agreement | --icon | --cover)
        _filedir
        return
        ;;
    --name | --licence-title | --agreement-title | --run | --kill | --shortcut | --help-url | --version | --publisher | --salt-hex)
        return
        ;;
    esac
    case ${words[1]} in
    build)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-o --stub --files --zip --name --licence-title --licence
                --agreement-title --agreement --icon --cover --run --kill --shortcut --help-url
                --uninstall --version --publisher --salt-hex --strict-zip --strict --help' -- "$cur"))
        else
            _filedir toml
        fi
        ;;
    inspect | extract)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--json --salt-hex --help' -- "$cur"))
        else
            _filedir
        fi
        ;;
    esac
} && complete -F _sfxpack sfxpack
