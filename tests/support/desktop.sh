# Sourced by scripts/test-desktop and scripts/test-demo: quillby's tray icon in trayer's panel.

# The id of quillby's icon window inside trayer's panel, or nothing.
tray_icon_window() {
    xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {inside = 1; next}
        inside && /^     0x/ {inside = 0}
        inside && /"Quillby": \("quillby"/ {print $1; exit}'
}

# Whether the tray holds quillby's icon: a "Quillby" window inside trayer's panel.
tray_holds_icon() {
    [ -n "$(tray_icon_window)" ]
}
