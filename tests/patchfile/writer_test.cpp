/*
 * Checks what a patch and a sequencer write to disk and that it loads back unchanged. The Writer
 * tests build a patch from text, save it through saved() and compare the text, the fields or the
 * module counts after another load. The Partition tests work on a SEQUENCER directly: its step
 * block goes to a file of 82432 bytes, and partition_file takes the path only when a save or load
 * succeeds. Some of them change the current folder and go back before they end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "patch_fixture.h"

namespace {

// Each call overwrites the same saved.zsy, so keep the returned text and not the path. The file is
// closed before it is read, since buffered text would otherwise be missing.
std::string saved(GENERATOR& patch)
{
    const std::string path = scratch("saved.zsy");
    std::FILE* file = std::fopen(path.c_str(), "w");
    patch.save_ZSY(file);
    std::fclose(file);
    return read_file(path);
}

// Shows four bytes as hex text, in file order. The data must reach at least to offset + 3.
std::string bytes_at(const std::string& data, size_t offset)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02x %02x %02x %02x", static_cast<unsigned char>(data[offset]),
                  static_cast<unsigned char>(data[offset + 1]), static_cast<unsigned char>(data[offset + 2]),
                  static_cast<unsigned char>(data[offset + 3]));
    return hex;
}

} // namespace

TEST(Writer, EveryKindWritesItsLinesInTheirFileOrder)
{
    write_file("leaf.zsy", objects("KEYBOARD_1;;\n"));
    // A file of the full block size, so that the sequencer loads it and keeps its name for the
    // saved line. nowhere.zsy is never written: GENERATOR_2 stays empty and is saved with
    // ZSY/empty.zsy instead.
    write_file("seq.par", std::string(82432, '\0'));
    Loaded l = load_text(objects("VCO_1;TYPE=3;FREQ=220.5;AMOUNT=0.25;PHASE=1.5;\n"
                                 "VCO_2;TYPE=7;\n"
                                 "VCA_1;BYPASS=1;ATTACK=12;DECAY=30;SUSTAIN=0;RELEASE=400;INVERT=1;\n"
                                 "MIXER_1;V_00=0.5;V_23=0.125;\n"
                                 "SEQUENCER_1;PARTITION_FILE_NAME=" + scratch("seq.par") + ";\n"
                                 "PCF_1;HICUT=1200;Q=0.7;GAIN=25;TYPE=1;BYPASS=0;\n"
                                 "KEYBOARD_1;;\n"
                                 "SAMPLER_1;FILE=Sounds/pluck.wav;\n"
                                 "CONSTANTE_1;VALUE=3;\n"
                                 "BASIC_OPERATION_1;TYPE=17;\n"
                                 "VARIABLE_1;;\n"
                                 "AFFICHAGE_1;;\n"
                                 "SOUND_OUTPUT_1;;\n"
                                 "GENERATOR_1;FILE=" + scratch("leaf.zsy") + ";\n"
                                 "GENERATOR_2;FILE=" + scratch("nowhere.zsy") + ";\n"));
    ASSERT_FALSE(l.exited) << l.out;
    // Volumes are written for all 24 channels with three decimals: the two set above, and 1.000
    // for channels 1 to 22.
    const std::string mixer_volumes = "V_00=0.500;" + [] {
        std::string v;
        for (int i = 1; i < 23; i++) {
            char item[16];
            std::snprintf(item, sizeof item, "V_%02d=1.000;", i);
            v += item;
        }
        return v;
    }() + "V_23=0.125;";
    // VCO_2's waveform is 8, which the reader takes from the digit 7.
    EXPECT_EQ(saved(*l.patch), "BEGIN_OBJECTS_DECLARE\n\n"
                               "VCO_1;TYPE=3;FREQ=220.500000;AMOUNT=0.25;PHASE=1.500000;\n"
                               "VCO_2;TYPE=7;FREQ=110.000000;AMOUNT=1.00;PHASE=0.000000;\n"
                               "VCA_1;BYPASS=1;ATTACK=12.000000;DECAY=30.000000;SUSTAIN=0.000000;"
                               "RELEASE=400.000000;INVERT=1;\n"
                               "MIXER_1;" + mixer_volumes + "\n"
                               "SEQUENCER_1;PARTITION_FILE_NAME=" + scratch("seq.par") + ";\n"
                               "PCF_1;HICUT=1200;Q=0.700000;GAIN=25.000000;TYPE=1;BYPASS=0;\n"
                               "KEYBOARD_1;;\n"
                               "SAMPLER_1;FILE=Sounds/pluck.wav;\n"
                               "CONSTANTE_1;VALUE=3.000000;\n"
                               "BASIC_OPERATION_1;TYPE=17;\n"
                               "VARIABLE_1;;\n"
                               "AFFICHAGE_1;;\n"
                               "SOUND_OUTPUT_1;;\n"
                               "GENERATOR_1;FILE=" + scratch("leaf.zsy") + ";\n"
                               "GENERATOR_2;FILE=ZSY/empty.zsy;\n"
                               "END_OBJECTS_DECLARE\n\n");
}

TEST(Writer, ASavedPatchReadsBackWithEverySetting)
{
    // Settings as the panels leave them: fractions, waveforms 7 and 8, values away from a new module's.
    write_file("steps.par", std::string(82432, '\0'));
    // Some values need more digits than the short format gives: AMOUNT=0.80625 at two decimals
    // would come back as 0.81, and V_06=0.1234567 at three as 0.123. The exact comparisons below
    // would then fail.
    Loaded first = load_text(objects("VCO_1;TYPE=5;FREQ=330.25;AMOUNT=0.80625;PHASE=0.5;PWM=0.35;POWER=0;\n"
                                     "VCO_2;TYPE=8;NOTE=40;\n"
                                     "VCO_3;TYPE=7;FREQ=0.0031;AMOUNT=0.1;\n"
                                     "VCA_1;ATTACK=5.5;DECAY=250;SUSTAIN=0.55;RELEASE=900;INVERT=1;\n"
                                     "PCF_1;HICUT=900;Q=4.1;GAIN=-12.3;TYPE=2;BYPASS=1;AMOUNT=0.35;POWER=0;\n"
                                     "MIXER_1;V_05=0.333;V_06=0.1234567;MUTE_07=1;POWER=0;\n"
                                     "CONSTANTE_1;VALUE=-7.25;\n"
                                     "BASIC_OPERATION_1;TYPE=13;\n"
                                     "KEYBOARD_1;NOTE=7;OCTAVE=2;\n"
                                     "SEQUENCER_1;PARTITION_FILE_NAME=" + scratch("steps.par") + ";PLAYING=0;PATTERN=3;\n"
                                     "SAMPLER_1;FILE=Sounds/drum.wav;SPEED=1.5;VOLUME=0.5;OFFSET=90;MODE=2;POWER=0;\n"),
                             "first.zsy");
    // An ignored setting would leave both patches with the same default and hide a loss, so the
    // first load must be free of messages.
    ASSERT_EQ(first.messages, "");
    const std::string once = saved(*first.patch);
    write_file("second.zsy", once);
    Loaded second = load_path(scratch("second.zsy"));
    EXPECT_EQ(second.messages, "");
    // Saving what was read must give the same text. That alone would not show a setting the writer
    // leaves out, hence the comparison field by field.
    EXPECT_EQ(saved(*second.patch), once);

    const GENERATOR& a = *first.patch;
    const GENERATOR& b = *second.patch;
    ASSERT_EQ(b.vcos.size(), 3u);
    for (int i = 0; i < 3; i++) {
        const VCO& x = *a.vcos[i];
        const VCO& y = *b.vcos[i];
        EXPECT_STREQ(x.name, y.name);
        EXPECT_EQ(std::make_tuple(x.type, x.freq, x.amount, x.phase_offset, x.pwm, x.power),
                  std::make_tuple(y.type, y.freq, y.amount, y.phase_offset, y.pwm, y.power))
            << x.name;
    }
    const VCA& va = *a.vcas[0];
    const VCA& vb = *b.vcas[0];
    EXPECT_EQ(std::make_tuple(va.attack, va.decay, va.sustain, va.release, va.invert, va.bypass),
              std::make_tuple(vb.attack, vb.decay, vb.sustain, vb.release, vb.invert, vb.bypass));
    const PCF& fa = *a.filters[0];
    const PCF& fb = *b.filters[0];
    EXPECT_EQ(std::make_tuple(fa.hicut, fa.q, fa.gain, fa.amount, fa.type, fa.bypass, fa.power),
              std::make_tuple(fb.hicut, fb.q, fb.gain, fb.amount, fb.type, fb.bypass, fb.power));
    const MIXER& ma = *a.mixers[0];
    const MIXER& mb = *b.mixers[0];
    EXPECT_EQ(0, std::memcmp(ma.volume, mb.volume, sizeof ma.volume));
    EXPECT_EQ(0, std::memcmp(ma.mute, mb.mute, sizeof ma.mute));
    // Equal arrays could both have missed MUTE_07; this pins the value itself.
    EXPECT_EQ(mb.mute[7], 1.0f);
    EXPECT_EQ(ma.power, mb.power);
    EXPECT_EQ(a.constantes[0]->constant, b.constantes[0]->constant);
    EXPECT_EQ(a.operations[0]->type, b.operations[0]->type);
    EXPECT_EQ(std::make_pair(b.keyboards[0]->note, b.keyboards[0]->octave), std::make_pair(7, 2));
    EXPECT_EQ(std::make_tuple(b.sequencers[0]->playing, b.sequencers[0]->next_pattern, b.sequencers[0]->pattern),
              std::make_tuple(0, 3, 3));
    const SAMPLER& sa = *a.samplers[0];
    const SAMPLER& sb = *b.samplers[0];
    EXPECT_EQ(std::make_tuple(sa.speed, sa.volume, sa.offset, sa.play_mode, sa.power),
              std::make_tuple(sb.speed, sb.volume, sb.offset, sb.play_mode, sb.power));
    EXPECT_EQ(sb.play_mode, 2);
}

TEST(Partition, FileIsTheBlockByteForByte)
{
    SEQUENCER fresh;
    const std::string path = scratch("fresh.PAR");
    ASSERT_EQ(fresh.save_partition(path.c_str()), 1);
    EXPECT_STREQ(fresh.partition_file, path.c_str());
    const std::string data = read_file(path);
    ASSERT_EQ(data.size(), 82432u);
    // Low byte first: 0x40000000 is the float 2, the first divider of a new sequencer.
    EXPECT_EQ(bytes_at(data, 0), "00 00 00 40");
    // nbr_step starts at byte 256; 0x20 is 32 steps.
    EXPECT_EQ(bytes_at(data, 256), "20 00 00 00");
    EXPECT_EQ(bytes_at(data, 33280), "0a 00 00 00");

    SEQUENCER edited;
    edited.partition.note[5][7] = 3;
    edited.partition.volume[63][63] = 0.25f;
    ASSERT_EQ(edited.save_partition(path.c_str()), 1);
    SEQUENCER loaded;
    testing::internal::CaptureStdout();
    EXPECT_EQ(loaded.load_partition(path.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Partitions Loading [" + path + "]\n");
    EXPECT_EQ(0, std::memcmp(&loaded.partition, &edited.partition, sizeof loaded.partition));
    EXPECT_STREQ(loaded.partition_file, path.c_str());

    testing::internal::CaptureStdout();
    // A failed load returns 0, prints nothing and keeps the earlier path; the failed save into a
    // folder that does not exist keeps it too.
    EXPECT_EQ(loaded.load_partition(scratch("missing.PAR").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(loaded.partition_file, path.c_str());
    EXPECT_EQ(loaded.save_partition(scratch("no/such/folder.PAR").c_str()), 0);
    EXPECT_STREQ(loaded.partition_file, path.c_str());
}

// Saving in a child process whose files may not grow past limit bytes, as on a full disk.
int save_with_file_limit(SEQUENCER& s, const std::string& path, rlim_t limit)
{
    // An ordinary process cannot raise a hard limit again once it is lowered, so the limit is set
    // in a child. What the child changes in s is lost with it; only the exit status comes back.
    const pid_t child = fork();
    if (child == 0) {
        // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write fails with an error instead, as on a full disk, and the save can react
        // to it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        // The result of the save, 0 or 1, becomes the exit status. _exit skips the exit handlers
        // and the flushing of output buffers copied from the parent.
        _exit(s.save_partition(path.c_str()));
    }
    int status = -1;
    waitpid(child, &status, 0);
    // A child that was killed by a signal gives -1, which matches neither result of a save.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the entries that do not start with a dot, which leaves out . and .. as well. The folder
// must exist.
int files_in(const std::string& folder)
{
    int count = 0;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

TEST(Partition, FailedSaveLeavesTheOldFileWhole)
{
    const std::string folder = scratch("full");
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/old.PAR";
    SEQUENCER old;
    old.partition.note[1][2] = 7;
    ASSERT_EQ(old.save_partition(path.c_str()), 1);
    const std::string before = read_file(path);
    SEQUENCER edited;
    edited.partition.note[1][2] = 9;
    // Nothing fits, a part fits, and all but the last byte of the 82432 fits: the old content must
    // survive each.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{82431}}) {
        EXPECT_EQ(save_with_file_limit(edited, path, limit), 0) << limit;
        EXPECT_EQ(read_file(path), before) << limit;
        EXPECT_EQ(files_in(folder), 1) << "no temporary file is left behind";
    }
    // One byte more is enough. This shows that the limit caused the failures above and not the way
    // the child saves.
    EXPECT_EQ(save_with_file_limit(edited, path, 82432), 1);
    EXPECT_NE(read_file(path), before);
}

TEST(Partition, ShortFileFillsTheBlockFromItsStart)
{
    const float four = 4.0f;
    write_file("short.PAR", std::string(reinterpret_cast<const char*>(&four), 4));
    SEQUENCER s;
    // Set by hand to see that a four-byte file, which covers divider[0] only, leaves the next
    // value alone. The load still counts as a success.
    s.partition.divider[1] = 9.0f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.load_partition(scratch("short.PAR").c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.partition.divider[0], 4.0f);
    EXPECT_EQ(s.partition.divider[1], 9.0f);
}

TEST(Partition, UnsavedSequencerGetsANumberedFileOnItsFirstSave)
{
    char* here = getcwd(nullptr, 0);
    // The made-up file name is relative, so the current folder decides where it lands. Both files
    // must be read before the test goes back.
    ASSERT_EQ(chdir(scratch("").c_str()), 0);
    SEQUENCER s;
    std::snprintf(s.name, sizeof s.name, "SEQUENCER_1");
    s.partition.nbr_step[0] = 16;
    std::FILE* file = std::fopen("desc.zsy", "w");
    // With no partition_file yet, this first write makes up a name, saves the block under it and
    // remembers it; the second write must reuse that name.
    s.write_desc_to_file(file);
    const std::string first_name = s.partition_file;
    s.write_desc_to_file(file);
    std::fclose(file);
    const std::string written = read_file("desc.zsy");
    const std::string block = read_file(first_name);
    ASSERT_EQ(chdir(here), 0);
    std::free(here);

    // Here the backslash is a plain character of the file name, so no PARTITIONS folder is needed.
    // rfind from position 0 tests how the text starts.
    EXPECT_EQ(first_name.rfind("PARTITIONS\\", 0), 0u);
    EXPECT_EQ(first_name.substr(first_name.size() - 4), ".PAR");
    const std::string line = "SEQUENCER_1;PARTITION_FILE_NAME=" + first_name + ";\n";
    EXPECT_EQ(written, line + line);
    ASSERT_EQ(block.size(), 82432u);
    EXPECT_EQ(bytes_at(block, 256), "10 00 00 00");
}

TEST(Partition, UnwritablePartitionIsStillNamedInTheLine)
{
    char* here = getcwd(nullptr, 0);
    const std::string gone = scratch("gone");
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0); // nothing can be created in a removed folder, not even by root
    SEQUENCER s;
    std::snprintf(s.name, sizeof s.name, "SEQUENCER_1");
    char* text = nullptr;
    size_t size = 0;
    // No file can be created here, so the line goes to memory. text and size are only settled once
    // the stream is closed, and text must be freed.
    std::FILE* file = open_memstream(&text, &size);
    s.write_desc_to_file(file);
    std::fclose(file);
    const std::string line(text, size);
    std::free(text);
    ASSERT_EQ(chdir(here), 0);
    std::free(here);

    // The save failed, so the name is not remembered, though the line below still carries it.
    EXPECT_STREQ(s.partition_file, "");
    const std::string head = "SEQUENCER_1;PARTITION_FILE_NAME=PARTITIONS\\";
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 6), ".PAR;\n") << line;
    EXPECT_GT(line.size(), head.size() + 6) << line;
}

// A name that holds two kind words makes a module of each kind; saved, it must make the same modules again.
TEST(Writer, ANameWithTwoKindWordsKeepsItsModulesThroughASave)
{
    const struct {
        const char* lines;
        const char* name;
        // Two kinds on two lines would each be read as both kinds again: VCO_MIXER would come back
        // as two VCOs and two mixers.
        size_t lines_written;  // lines of that name in the saved file
    } cases[] = {
        {"VCO_MIXER;TYPE=3;FREQ=220.5;AMOUNT=0.25;PHASE=1.5;V_01=0.5;\n", "VCO_MIXER", 1},
        {"VCA_PCF;BYPASS=0;ATTACK=12;DECAY=30;SUSTAIN=0;RELEASE=400;INVERT=1;HICUT=1200;Q=0.7;\n", "VCA_PCF", 1},
        {"CONSTANTE_VCO;VALUE=3;TYPE=2;FREQ=5;\n", "CONSTANTE_VCO", 1},
        {"VCO_VARIABLE;TYPE=1;FREQ=110;AMOUNT=1;PHASE=0;\n", "VCO_VARIABLE", 1},
        {"MIXER_SOUND_OUTPUT;V_00=0.25;\n", "MIXER_SOUND_OUTPUT", 1},
        // Two lines of one name and kind are two modules, each on its line.
        {"VCO_1;TYPE=1;FREQ=110;AMOUNT=1;PHASE=0;\nVCO_1;TYPE=2;FREQ=220;AMOUNT=1;PHASE=0;\n", "VCO_1", 2},
        {"VCO_MIXER;TYPE=1;FREQ=110;AMOUNT=1;PHASE=0;\nVCO_MIXER;TYPE=2;FREQ=220;AMOUNT=1;PHASE=0;\n", "VCO_MIXER",
         2},
    };
    // Module counts of the kinds used above, in a fixed order. VCO_MIXER, for one, gives one VCO
    // and one mixer from a single line.
    const auto counts = [](const GENERATOR& g) {
        return std::vector<size_t>{g.vcos.size(),          g.vcas.size(),      g.mixers.size(),    g.filters.size(),
                                   g.constantes.size(),    g.variables.size(), g.sound_outputs.size()};
    };
    for (const auto& c : cases) {
        Loaded first = load_text(objects(c.lines));
        const std::string text = saved(*first.patch);
        Loaded again = load_text(text);
        EXPECT_EQ(counts(*again.patch), counts(*first.patch)) << c.lines << text;
        EXPECT_EQ(again.messages, "") << text;
        size_t lines = 0;
        // The newline in front and the semicolon behind make only whole names at the start of a
        // line count. The file begins with BEGIN_OBJECTS_DECLARE, so no module line lacks that
        // newline.
        for (size_t at = text.find(std::string("\n") + c.name + ";"); at != std::string::npos;
             at = text.find(std::string("\n") + c.name + ";", at + 1))
            lines++;
        EXPECT_EQ(lines, c.lines_written) << text;
        EXPECT_EQ(saved(*again.patch), text);
    }
}
