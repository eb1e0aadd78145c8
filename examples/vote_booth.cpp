// The voting booth: the sysop's questions (VOTES.INI: a section a question,
// "question = ..." and "answers = Yes|No|Maybe"), one vote a caller on each,
// and the results as coloured bars. The votes are one file that every line
// shares (VOTES.TXT, or the path given as the first argument): a line a
// vote, the question's section, the answer's number and the caller's name,
// tab-separated. A vote is looked for and added under exclusive sharing, so
// a caller on two lines at once still votes once.
#include <kiva/kiva.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Question {
    std::string Section, Text;
    std::vector<std::string> Answers;
};

std::vector<Question> ReadQuestions() {
    kiva::Settings settings;
    settings.Read("VOTES.INI");
    std::vector<Question> questions;
    for (int n = 1; settings.Has(std::to_string(n), "question"); ++n) {
        Question q{std::to_string(n), settings.Text(std::to_string(n), "question"), {}};
        std::string answers = settings.Text(q.Section, "answers", "Yes|No");
        for (size_t from = 0, bar;; from = bar + 1) {
            bar = answers.find('|', from);
            q.Answers.push_back(answers.substr(from, bar - from));
            if (bar == std::string::npos) break;
        }
        questions.push_back(q);
    }
    return questions;
}

// The votes on a question: a count per answer, and this caller's answer (-1: none).
struct Tally {
    std::vector<int> Counts;
    int Mine = -1;
};

Tally Count(const std::string& votes, const Question& q, const std::string& voter) {
    Tally tally{std::vector<int>(q.Answers.size()), -1};
    for (size_t from = 0, end; (end = votes.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = votes.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.substr(0, tab1) != q.Section) continue;
        size_t answer = size_t(std::atoi(line.c_str() + tab1 + 1));
        if (answer >= tally.Counts.size()) continue;
        ++tally.Counts[answer];
        if (line.substr(tab2 + 1) == voter) tally.Mine = int(answer);
    }
    return tally;
}

// Counts the votes and adds the caller's answer when they have none yet
// (answer -1 only counts); false when the votes stay held by another line.
bool Vote(const std::string& path, const Question& q, int answer, Tally& tally) {
    std::string voter = kiva::CallerName();
    kiva::File votes;
    int error = kiva::ErrAccessDenied;
    for (int tries = 0; tries < 50 && error == kiva::ErrAccessDenied; ++tries)
        if ((error = votes.OpenOrCreate(path, kiva::Sharing::Exclusive)) == kiva::ErrAccessDenied)
            kiva::Delay(100);
    if (error != 0) return false;
    tally = Count(votes.ReadAll(1 << 20), q, voter);
    if (answer >= 0 && tally.Mine < 0) {
        votes.SeekEnd();
        votes.Write(kiva::Format("{}\t{}\t{}\r\n", q.Section, answer, voter));
        ++tally.Counts[size_t(answer)];
        tally.Mine = answer;
    }
    return true;
}

void ShowResults(const Question& q, const Tally& tally) {
    constexpr int Colours[] = {kiva::LightGreen, kiva::LightRed, kiva::Yellow, kiva::LightCyan,
                               kiva::LightMagenta, kiva::LightBlue};
    int total = std::max(1, *std::max_element(tally.Counts.begin(), tally.Counts.end()));
    kiva::ClearScreen();
    kiva::SetColour(kiva::White);
    kiva::WriteTyped(q.Text);
    kiva::WriteLine("\r\n");
    for (size_t n = 0; n < q.Answers.size(); ++n) {
        kiva::SetColour(kiva::LightGray);
        kiva::WriteFormat("{:<14.14} {:>4} ", q.Answers[n], tally.Counts[n]);
        kiva::SetColour(Colours[n % std::size(Colours)]);
        kiva::WriteLine(std::string(size_t(tally.Counts[n] * 50 / total), '\xDB'));
    }
    kiva::SetColour(kiva::DarkGray);
    if (tally.Mine >= 0) kiva::WriteFormat("\r\nYour vote: {}\r\n", q.Answers[size_t(tally.Mine)]);
}

int Booth(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "VOTES.TXT";
    kiva::Start();
    std::vector<Question> questions = ReadQuestions();
    for (;;) {
        kiva::ClearScreen();
        std::vector<kiva::MenuItem> items;
        for (size_t n = 0; n < questions.size() && n < 9; ++n)
            items.push_back({char('1' + n), questions[n].Text});
        items.push_back({'Q', "Quit"});
        int chosen = kiva::Menu(5, 3, items, "Voting Booth");
        if (chosen == kiva::NoChoice || chosen == int(items.size()) - 1) return 0;
        const Question& q = questions[size_t(chosen)];
        Tally tally;
        if (!Vote(path, q, -1, tally)) break;
        if (tally.Mine < 0) {
            std::vector<kiva::MenuItem> answers;
            for (size_t n = 0; n < q.Answers.size(); ++n)
                answers.push_back({char('A' + n), q.Answers[n]});
            int answer = kiva::Menu(5, 3, answers, q.Text);
            if (answer != kiva::NoChoice && !Vote(path, q, answer, tally)) break;
        }
        ShowResults(q, tally);
        kiva::Write("\r\nPress any key.");
        kiva::GetKey();
    }
    kiva::WriteLine("\r\nThe booth is busy right now; please try again later.");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kiva::Run(argc, argv, Booth, "usage: vote_booth [-D PATH] [VOTES]\nThe voting booth.");
}
