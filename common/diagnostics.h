// SPDX-License-Identifier: GPL-2.0-or-later
// Diagnostics shared by the font tools: stop with a message, or print a
// notice and go on. Each caller's format carries its own newline.
#pragma once

[[noreturn]] void exit_with_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

void print_notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
