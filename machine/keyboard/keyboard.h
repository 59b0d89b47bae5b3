// The BIOS keyboard buffer: presenters put key presses in, the show polls.
#pragma once

#include <string>

// A key press as the program would read it: one character, or a NUL and a
// scan code for keys without a character.
void PushKey(const std::string& key);
// Takes one pending key press without waiting; "" when none is pending.
std::string ReadKey();
bool KeyPending();
void DiscardPendingKeys();
