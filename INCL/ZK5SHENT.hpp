// The program entry of the shell, called by main with the command line.
#pragma once

int ZK5_main(int argc, char** argv);
