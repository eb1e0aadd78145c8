// Hello: greets the caller by name, says how many minutes are left and
// waits for a key before handing the caller back to the BBS.
#include <kiva/kiva.h>

#include <string>

int Hello(int, char**) {
    kiva::Start();
    kiva::SetColour(kiva::LightCyan);
    kiva::Write("Hello, ");
    kiva::WriteTyped(kiva::CallerName());  // the BBS's record, shown as typed
    kiva::WriteLine("!");
    kiva::SetColour(kiva::LightGray);
    kiva::WriteLine("You have " + std::to_string(kiva::MinutesLeft()) + " minutes left today.");
    kiva::Write("Press any key to return to the BBS.");
    kiva::GetKey();
    kiva::WriteLine();
    return 0;
}

int main(int argc, char** argv) {
    return kiva::Run(argc, argv, Hello);
}
