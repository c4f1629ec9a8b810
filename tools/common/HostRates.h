#pragma once

/** The sample rates a host may run at, from the lowest a converter offers to the highest: those
    that are whole multiples of the analysis rate and those that are not. */
inline constexpr double everyHostRate[] = { 8000, 11025, 12000, 16000, 22050, 24000, 32000,
                                            44100, 48000, 88200, 96000, 176400, 192000, 384000 };
