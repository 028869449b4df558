; A DOS program that writes down how it was started (recorder.inc): an MZ executable with
; no Windows header, its code, data and stack in one segment.
;   nasm -f bin -o DOSVIEW.EXE dos_viewer.asm
bits 16

HEADER_PARAGRAPHS equ 4

section header start=0
        db 'MZ'
        dw FILE_SIZE % 512                      ; bytes in the last page
        dw (FILE_SIZE + 511) / 512              ; pages
        dw 0                                    ; relocations
        dw HEADER_PARAGRAPHS
        dw 0                                    ; paragraphs needed beyond the image
        dw 0xFFFF                               ; paragraphs wanted beyond the image
        dw 0                                    ; SS, relative to the image
        dw stack_top                            ; SP
        dw 0                                    ; checksum
        dw start                                ; IP
        dw 0                                    ; CS, relative to the image
        dw 0x1C                                 ; relocation table
        dw 0                                    ; overlay
        times HEADER_PARAGRAPHS * 16 - ($ - $$) db 0 ; the offset at 3Ch is 0: no Windows header

section image follows=header vstart=0
start:
        push cs
        pop ds
        call path_from_environment
        jmp record_and_exit

%include "recorder.inc"
%include "recorder_data.inc"

        align 2
        times 512 db 0
stack_top:
IMAGE_SIZE equ $ - $$
FILE_SIZE equ HEADER_PARAGRAPHS * 16 + IMAGE_SIZE
