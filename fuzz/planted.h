#pragma once
// Faults planted on purpose, to show that a fuzz target reaches and finds a
// fault of the kind it is there for. Only the planted fuzz build (fuzz/,
// targets planted_*) defines QV_PLANTED_FAULT, as the name of one fault;
// everywhere else QV_PLANT_OR(name, faulty, sound) is exactly (sound).
//
//   font_stroke   the stroke walk of a font check reads one byte past the font
//   pcx_run       a long run at a line's last byte fills one byte past the room left for it
//   script_stack  the subroutine stack takes one call more than it has slots for
#ifdef QV_PLANTED_FAULT
#define QV_PLANTED_ID_font_stroke 1
#define QV_PLANTED_ID_pcx_run 2
#define QV_PLANTED_ID_script_stack 3
#define QV_PLANTED_ID_(name) QV_PLANTED_ID_##name
#define QV_PLANTED_ID(name) QV_PLANTED_ID_(name)
#define QV_PLANT_OR(name, faulty, sound) \
    (QV_PLANTED_ID(QV_PLANTED_FAULT) == QV_PLANTED_ID(name) ? (faulty) : (sound))
#else
#define QV_PLANT_OR(name, faulty, sound) (sound)
#endif
