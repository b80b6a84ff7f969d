// ZK5SHELL: the program. The program entry proper comes with the shell core.
int main() { return 0; }
