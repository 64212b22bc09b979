; A stand-in for the DOS editor, run under DOSBox by dosbox_drives.sh: it
; reads ZENDLE.CFG from the current directory, opens the tagline path at
; offset 4 the way the editor does (int 21h AH=3Dh), and writes RESULT.TXT:
; "OK:" and the file's first 16 bytes at most, or "ERR: n" with the DOS
; error n (2 file not found, 3 path not found; "ERR:Cn" for ZENDLE.CFG).
        org 100h
start:  mov ax, 3D00h
        mov dx, cfgname
        int 21h
        jc cfgerr
        mov bx, ax
        mov ah, 3Fh
        mov cx, 86
        mov dx, record
        int 21h
        jc cfgerr
        mov ah, 3Eh
        int 21h
        mov byte [record+84], 0
        mov ax, 3D00h
        mov dx, record+4
        int 21h
        jc tagerr
        mov bx, ax
        mov ah, 3Fh
        mov cx, 16
        mov dx, okdata
        int 21h
        jc tagerr
        add ax, 3
        mov [outlen], ax
        mov word [outptr], okmsg
        jmp write
cfgerr: mov byte [errmsg+4], 'C'
tagerr: add al, '0'
        mov [errmsg+5], al
        mov word [outlen], 6
        mov word [outptr], errmsg
write:  mov ah, 3Ch
        xor cx, cx
        mov dx, resname
        int 21h
        jc done
        mov bx, ax
        mov ah, 40h
        mov cx, [outlen]
        mov dx, [outptr]
        int 21h
        mov ah, 3Eh
        int 21h
done:   mov ax, 4C00h
        int 21h
cfgname db "ZENDLE.CFG", 0
resname db "RESULT.TXT", 0
errmsg  db "ERR: ?"
okmsg   db "OK:"
okdata  times 16 db 0
outlen  dw 0
outptr  dw 0
record  times 86 db 0
