// The guessing game: the caller guesses a number from 1 to 100, told higher
// or lower, and a game won goes into a high-score table that every line of
// the BBS shares (SCORES.TXT in the current directory, or the path given as
// the first argument): one line a score, the tries, a tab and the name, the
// ten fewest kept. The table is read and written under exclusive sharing,
// so two lines finishing at once both get their score in.
#include <kiva/kiva.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Highest = 100;
constexpr size_t Kept = 10;

struct Score {
    int Tries;
    std::string Name;
};

// Opens the table, waiting while another line's sharing keeps it (a
// moment: it is only read and written, never held).
bool OpenTable(kiva::File& table, const std::string& path) {
    for (int tries = 0; tries < 50; ++tries) {
        int error = table.OpenOrCreate(path, kiva::Sharing::Exclusive);
        if (error != kiva::ErrAccessDenied) return error == 0;
        kiva::Delay(100);
    }
    return false;
}

std::vector<Score> ReadScores(kiva::File& table) {
    std::vector<Score> scores;
    std::string all = table.ReadAll(64 * 1024);
    for (size_t from = 0, end; (end = all.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = all.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        if (tab != std::string::npos) scores.push_back({std::atoi(line.c_str()), line.substr(tab + 1)});
    }
    return scores;
}

// Adds the score and writes the table back; the table as it now is.
std::vector<Score> AddScore(const std::string& path, int tries) {
    kiva::File table;
    if (!OpenTable(table, path)) return {};
    std::vector<Score> scores = ReadScores(table);
    std::string name = kiva::CallerAlias().empty() ? kiva::CallerName() : kiva::CallerAlias();
    scores.push_back({tries, name});
    std::stable_sort(scores.begin(), scores.end(),
                     [](const Score& a, const Score& b) { return a.Tries < b.Tries; });
    if (scores.size() > Kept) scores.resize(Kept);
    std::string text;
    for (const Score& s : scores) text += kiva::Format("{}\t{}\r\n", s.Tries, s.Name);
    table.Seek(0);
    table.Truncate(0);
    table.Write(text);
    table.Close();
    return scores;
}

void ShowScores(const std::vector<Score>& scores) {
    kiva::SetColour(kiva::Yellow);
    kiva::WriteLine("\r\n   Fewest tries");
    for (size_t n = 0; n < scores.size(); ++n) {
        kiva::SetColour(kiva::LightCyan);
        kiva::WriteFormat("{:>4}. {:>3}  ", n + 1, scores[n].Tries);
        kiva::WriteTyped(scores[n].Name);
        kiva::WriteLine();
    }
}

int Guess(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "SCORES.TXT";
    kiva::Start();
    std::mt19937 random(std::random_device{}());
    do {
        int secret = std::uniform_int_distribution<int>(1, Highest)(random);
        kiva::ClearScreen();
        kiva::SetColour(kiva::White);
        kiva::Write("Welcome, ");
        kiva::WriteTyped(kiva::CallerName());
        kiva::WriteFormat(". I am thinking of a number from 1 to {}.\r\n", Highest);
        int tries = 0, guess = 0;
        while (guess != secret) {
            kiva::SetColour(kiva::LightGray);
            kiva::WriteFormat("Guess {}: ", ++tries);
            guess = std::atoi(kiva::EditLine(3).c_str());
            if (guess < 1 || guess > Highest) kiva::WriteFormat("From 1 to {}, please.\r\n", Highest);
            else if (guess < secret) kiva::WriteLine("Higher.");
            else if (guess > secret) kiva::WriteLine("Lower.");
        }
        kiva::SetColour(kiva::LightGreen);
        kiva::WriteFormat("Got it in {} tries!\r\n", tries);
        kiva::Log(kiva::Format("Guessed {} in {} tries.", secret, tries));
        ShowScores(AddScore(path, tries));
        kiva::SetColour(kiva::White);
    } while (kiva::AskYesNo("Play again?", false));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kiva::Run(argc, argv, Guess, "usage: guess_game [-D PATH] [SCORES]\nThe guessing game.");
}
