// Whether a new client, item or project takes the next number of its number roll at once.
#pragma once

enum class NumberTearing {
    None, // no number; the counter does not move
    TearNext, // the next number of the roll (INNumberRoll::assignNextNumberToEntity)
};
