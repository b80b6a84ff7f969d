// The terminal front-end (library zk5_ui_terminal): every panel of the server model as a window
// on the terminal, worked by keyboard and mouse. A program that wants it calls
// ZK5_uiRegisterTerminal() before ZK5_uiStartFrontEnd (ZK5CLS05.h), which then starts it when no
// script plays, standard input and output are terminals and ZK5_FRONT_END is not "none".
//
//   ZK5_FRONT_END    "none" keeps the terminal front-end off
//   ZK5_TERM_COLORS  "on" draws in colour, where the terminal has colours
#pragma once

void ZK5_uiRegisterTerminal();
