#pragma once
// Small readers of engine values for the timeline models, and the frame grid
// every placed edge is snapped to.
//
// A rate that is not finite and above 0 (a new story group's timeline has
// "timescale" 0) would make 0/0 of every snapped time; such a rate counts as
// 29.97 for frame arithmetic, while the stored rate stays as it is.

#include "vqbase/vq_dict.h"
#include "vqbase/vq_value.h"

#include <QString>

#include <cstdint>

inline constexpr double VQDefaultFrameRate = 30000.0 / 1001.0;

// rate when finite and above 0, else the default rate.
double VQGridRate(double rate);
int64_t VQFramesOfTime(double t, double rate);
double VQTimeOfFrames(int64_t frames, double rate);
// t on the nearest frame of the grid.
double VQSnappedTime(double t, double rate);

// Element 0 of a value read as double / int32; 0 when missing or no value.
double VQDoubleOf(const vq_sptr<zi_object> &object);
int32_t VQIntOf(const vq_sptr<zi_object> &object);
double VQDoubleForKey(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key);
int32_t VQIntForKey(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key);
// A null QString for a missing string.
QString VQStringOf(const vq_sptr<zi_object> &object);
vq_sptr<zi_string> VQEngineString(const QString &text);
// Whether the dictionary's value under key is the engine string text.
bool VQEntryIsString(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key, const char *text);

vq_sptr<zi_value> VQDoubleValue(double v);
vq_sptr<zi_value> VQIntValue(int32_t v);
// Engine key strings made once for the process.
const vq_sptr<zi_string> &VQKey(const char *text);
