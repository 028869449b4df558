; A 16-bit Windows program that writes down how it was started (recorder.inc): a DOS stub,
; then an NE header with one code segment and the automatic data segment. At its entry the
; loader has set DS to the data segment, DI to the instance and ES to the task's PSP, whose
; command tail at 80h is the argument text, as for a DOS program. Its own path comes from
; GetModuleFileName (KERNEL.49, its one import): the environment names the loader.
;   nasm -f bin -o VIEW16.EXE win16_viewer.asm
bits 16

NE_OFFSET equ 0x80
ALIGN_SHIFT equ 4                               ; segments start at multiples of 16 bytes
STACK_SIZE equ 0x1000
HEAP_SIZE equ 0x400
CODE_OFFSET equ 0x200                           ; where the segments are in the file
DATA_OFFSET equ 0x600

section stub start=0
        db 'MZ'
        dw NE_OFFSET % 512
        dw (NE_OFFSET + 511) / 512
        dw 0
        dw 4                                    ; header paragraphs
        dw 0, 0xFFFF
        dw 0, 0x100                             ; SS:SP
        dw 0
        dw 0, 0                                 ; IP, CS
        dw 0x40                                 ; relocation table: past the header, as a Windows program has it
        dw 0
        times 0x3C - ($ - $$) db 0
        dd NE_OFFSET
stub_code:                                      ; run under DOS: say so and end
        push cs
        pop ds
        mov dx, stub_text - stub_code
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C01
        int 0x21
stub_text db 'This program needs Windows.', 13, 10, '$'
        times NE_OFFSET - ($ - $$) db 0

section ne follows=stub vstart=0
        db 'NE'
        db 5, 10                                ; linker version
        dw entry_table
        dw entry_table_end - entry_table
        dd 0                                    ; checksum
        dw 0x0302                               ; a Windows application, one data segment per instance
        dw 2                                    ; the automatic data segment
        dw HEAP_SIZE
        dw STACK_SIZE
        dw start, 1                             ; CS:IP, segment 1
        dw 0, 2                                 ; SS:SP: the top of segment 2 with the stack added
        dw 2                                    ; segments
        dw 1                                    ; module references: KERNEL
        dw nonresident_names_end - nonresident_names
        dw segment_table
        dw resident_names                       ; resource table: none (where the next table starts)
        dw resident_names
        dw module_references
        dw imported_names
        dd NE_OFFSET + nonresident_names        ; a file offset
        dw 0                                    ; movable entries
        dw ALIGN_SHIFT
        dw 0                                    ; resource segments
        db 2                                    ; Windows
        db 0
        dw 0, 0, 0                              ; fast-load area, minimum code swap area
        dw 0x030A                               ; Windows 3.10
segment_table:
        dw CODE_OFFSET >> ALIGN_SHIFT, CODE_SIZE, 0x0150, CODE_SIZE   ; code: moveable, preloaded, relocated
        dw DATA_OFFSET >> ALIGN_SHIFT, DATA_SIZE, 0x0041, DATA_SIZE   ; data: preloaded
resident_names:
        db 6, 'VIEW16'
        dw 0
        db 0
module_references:
        dw kernel_name - imported_names
imported_names:
        db 0
kernel_name:
        db 6, 'KERNEL'
entry_table:
        db 0
entry_table_end:
nonresident_names:
        db .end - .text
.text   db 'PVD test recording viewer'
.end:
        dw 0
        db 0
nonresident_names_end:

        times CODE_OFFSET - NE_OFFSET - ($ - $$) db 0 ; an error when the tables outgrow their room

section code start=CODE_OFFSET vstart=0
start:
        push es
        push di                                 ; GetModuleFileName(instance, record_name, 260)
        push ds
        push record_name
        push 260
get_module_file_name:
        call 0xFFFF:0xFFFF                      ; the loader puts KERNEL.49 here
        pop es
        jmp record_and_exit
%include "recorder.inc"
CODE_SIZE equ $ - $$
        dw 1                                    ; the segment's relocations
        db 3                                    ; a far pointer
        db 1                                    ; to an import by ordinal
        dw get_module_file_name + 1             ; where (its offset word ends the chain)
        dw 1                                    ; KERNEL
        dw 49                                   ; GetModuleFileName
        times DATA_OFFSET - CODE_OFFSET - ($ - $$) db 0

section data start=DATA_OFFSET vstart=0
%include "recorder_data.inc"
DATA_SIZE equ $ - $$
