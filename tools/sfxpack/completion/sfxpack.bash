# bash completion for sfxpack
_sfxpack() {
    local cur prev words cword
    _init_completion || return
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W 'build inspect extract init --help --version' -- "$cur"))
        return
    fi
    case $prev in
    -o | --output | --stub)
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
    --icon)
        _filedir ico
        return
        ;;
    --cover)
        _filedir 'bmp|png|jpg|jpeg|gif|pcx|ico|cur'
        return
        ;;
    --licence | --license | --agreement)
        _filedir
        return
        ;;
    --encoding)
        COMPREPLY=($(compgen -W 'utf-8 gbk utf-16' -- "$cur"))
        return
        ;;
    --name | --licence-title | --license-title | --agreement-title | --run | --kill | --shortcut | --help-url | \
        --version | --publisher | --salt-hex | --exclude | --sign)
        return
        ;;
    esac
    # Only the options the command takes.
    local options
    case ${words[1]} in
    build)
        options='-o --output --stub --files --zip --exclude --name --licence-title --licence
            --agreement-title --agreement --encoding --icon --cover --run --kill --shortcut --help-url
            --uninstall --version --publisher --sign --salt-hex --strict-zip --strict --quiet --help'
        [[ $cur == -* ]] || { _filedir toml; return; }
        ;;
    inspect)
        options='--json --salt-hex --help'
        [[ $cur == -* ]] || { _filedir exe; return; }
        ;;
    extract)
        options='--salt-hex --force --all --help'
        [[ $cur == -* ]] || { _filedir; return; }
        ;;
    init)
        options='--help'
        [[ $cur == -* ]] || { _filedir -d; return; }
        ;;
    *) return ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
} && complete -F _sfxpack sfxpack
