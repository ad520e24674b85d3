/*
 * Holds the fixed texts that are written into the program folder, each returned as a raw string
 * literal. Each literal begins right after its opening delimiter, so the text has no leading blank
 * line and ends with the newline before the closing delimiter. The user guide's account of a new
 * song has to match what BuildDefaultTemplate puts in the template.
 */
#include "tools/Texts.h"

// The file list here names the files the program reads and writes in its folder. The chord count,
// 64 chords in 8 groups, gives the eight chords of one group that the user guide places on the
// guitar's eight rows.
std::string ReadmeText() {
  return R"(tarnavelle
==========

tarnavelle is a small music studio for the stylus. Play a piano keyboard, a blow
keyboard that listens to your breath on the microphone, or a guitar that strums
stored chords; record what you play into the tracks of a song, add rhythm
accompaniment that follows the chord you choose, and save the result in the
program's own files or export it as a wave file.

All sound is made by the program itself: a sampled instrument for each track, a
synthesizer that mixes everything in blocks of 10 ms, 16-bit stereo.

Files in the program folder
---------------------------

  tarnavelle          the program
  tarnavelle.Ini      settings (sound device, format, buffers, touch, vibration,
                      instrument mode); written when the program ends
  Default.Template    the music that "New" starts from
  Default.Guitar      the stock guitar chords (64 chords in 8 groups)
  Last.Guitar         your chords as you left them; written when the program ends
  piano.jpg, blow.jpg, guitar.jpg
                      the pictures of the three instruments
  About.jpg, Readme.txt, UserGuide.txt, SpecialThanks.txt
                      shown by Help, About
  Pictures            pictures of the buttons and the octave strip

File kinds
----------

  .Music        a song: tracks, instruments, music systems and rhythm parts
  .Template     a song to start new songs from
  .Track        one track with its events
  .Instrument   a sampled instrument
  .System       a music system (a tuning table)
  .Guitar       a set of 64 guitar chords, as plain text
  .mid          Standard MIDI files can be imported as a new song
  .wav          a song can be exported as a wave file

To get back the stock guitar chords, open Guitar Chords and choose File,
Restore Defaults. Deleting Last.Guitar while the program is not running does the
same.

See UserGuide.txt for how to play, record and use rhythms.
)";
}

// The Rhythms section matches the template. RhythmListKey gives the five parts F2, nothing, F3, F4
// and F5, so the first main loop is reached only from the intro or the fill. AddSongTracks arms
// the piano track on F6, gives blow F7 and guitar F8, and arms the rhythm track. The two metronome
// speeds match the metronome's clicks on key 60 for each second and key 48 for each quarter
// second.
std::string UserGuideText() {
  return R"(tarnavelle User Guide
=====================

The main window
---------------

From left to right: the transport column (record, play, pause, stop, go to the
end, go to the start; at the bottom the mode, tracks, pedal and tempo buttons),
the function column (mode icon, level meter, the rhythm button and the function
keys F1 to F10), the octave strip, the instrument, and the seek bar at the right
edge.

Playing
-------

Tap "Change Mode" to switch between the three instruments: piano, blow keyboard
and guitar.

Piano: touch a key. The keyboard shows twelve white keys, from A at the bottom
to E at the top. Touch farther to the right for a louder note. Slide the stylus
to go from key to key. The right half of the octave strip chooses the octave:
the blue marker shows the keys you see.

Blow keyboard: choose a key with the stylus and blow into the microphone; the
note is as loud as your breath. The level meter shows the output above and the
microphone below.

Guitar: the six strings run from low E at the left to high E at the right, and
each of the eight rows from the bottom to the top is one chord of the chosen
group. Stroke across the strings to strum the chord of that row: the faster the
stroke, the louder. A string marked x in the chord is not played. The right half
of the octave strip chooses the chord group (1 to 8) and shows the names of its
chords.

Pedal: the pedal is down when the program starts, so notes ring on. Tap the
pedal button (or press Space) to lift it and again to put it down.

Options (Tools, Options) sets the touch sensitivity, that is the range of
loudness your touches give, the vibration that confirms a command, the sound
devices, the sample rate and the number of buffers. More buffers play more
smoothly but answer later.

Recording
---------

1. Open Tools, Tracks and arm the tracks to record into: the record switch of a
   track. Only armed tracks hear what you play.
2. Tap Record. Play. Tap Stop.
3. Tap Go First and Play to listen.

Music tracks keep the notes you play with their instrument; wave tracks record
the microphone. Solo and mute switch tracks on and off for listening. Each track
has its properties (volume, pan, octave and key shift, fine tuning) and the
effects echo, shake and repeat; Music Properties sets the same for the whole
song.

Tempo Up and Tempo Down change the speed from 10 % to 500 %. Volume Up and
Volume Down change the master volume. The seek bar at the right edge shows where
the song is; touch or drag it to move. Remove Start Blank cuts the silence
before the first note. Metronome (Long) clicks every second, Metronome (Short)
four times a second.

Function keys
-------------

F1 stops the rhythm. F2 to F12 start the rhythm parts that carry that key, and
arm the tracks that carry it. With "Link Modes To F6,F7,F8" checked, changing
the mode runs F6 for the piano, F7 for the blow keyboard and F8 for the guitar,
so each instrument arms its own track.

Rhythms
-------

A song can hold rhythms, each made of parts such as an intro, a main loop, a
fill and an ending. Change Rhythm (the drum button) lists the rhythms of the
song; select one and its parts go to the keys F2 to F5. Tap a function key to
queue its part: the part plays when its turn comes, loops as it was made to, and
goes on to the part that follows it.

The rhythm follows the chord you choose on the left half of the octave strip:
the cross means no chord, then C, C#, D, Eb, E, F, F#, G, Ab, A, Bb and B. A
rhythm track that is armed also follows the keys you hold on the instrument.
When no rhythm part is left playing, the chord goes back to none.

A new song comes with two rhythms, "8 Beat" and "Waltz", and starts with 8 Beat
on the keys: F2 plays the intro, which leads into the main loop; F3 switches to
the second main loop; F4 plays a fill and goes back to the first main loop; F5
plays the ending, after which the rhythm stops. Until you choose a chord only
the drums play; the bass and the chords then follow it.

The new song also has a track for each instrument, armed by F6 (piano), F7
(blow keyboard) and F8 (guitar), and an armed rhythm track: while you record,
it keeps the rhythm keys and chords you choose, and plays them back with the
song.

Guitar chords
-------------

File, Guitar Chords lists all 64 chords, group by group. Select a chord to edit
its name (up to 12 characters) and its six frets, from low E to high E: a number
is the fret, x leaves the string out. Changes count at once. File, Open reads a
chord file, Save As writes one, and Restore Defaults brings back the stock
chords. Your chords are kept for the next run.

Files
-----

File, New starts from Default.Template. New from Template starts from another
template, New from Instrument from one instrument. Open and Save work on .Music
files; Save As can also write a template. Import/Export reads a MIDI file into a
new song, or writes the whole song to a wave file; an existing wave file is
never overwritten, a numbered name is taken instead.

When the song has changes, the program asks "Save Current Music?" before it
replaces or closes it.

In the file dialog, tap a folder to open it and the arrow to go up. Type a name
to save under, a folder to go there, or a mask such as *.Music to list only
those files.
)";
}

// Only libraries and their roles are named. The JPEG line keeps the acknowledgement wording that
// the JPEG library's licence expects in documentation.
std::string SpecialThanksText() {
  return R"(Special Thanks
==============

To everyone who played, tested and sent in chords and rhythms.

tarnavelle is built with the work of many free software projects, among them:

  Qt, for its windows
  PortAudio, for the sound devices
  libjpeg-turbo, for the pictures: this software is based in part on the work
    of the Independent JPEG Group
  libpng and zlib, for the button pictures
  SimpleIni, for the settings file

Thank you.
)";
}

// A single [Kernel] section in INI form. woDevice and wiDevice set to -1 pick the default output
// and input devices, and the remaining keys give 48000 Hz, 16-bit stereo with six buffers; the
// options dialog describes more buffers as smoother but slower to answer.
std::string FirstSettingsText() {
  return "[Kernel]\nwoDevice=-1\nwiDevice=-1\nBitsPerSample=16\nChannels=2\nSampleRate=48000\nBufferCount=6\n";
}
