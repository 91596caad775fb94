# Praat's autocorrelation pitch (To Pitch (ac), its standard settings, a
# 10 ms step) of every WAV in a folder; writes NAME.praat beside each:
# one line "time f0" per frame, f0 0 where Praat finds the frame unvoiced.
form Pitch of a folder
    sentence folder .
    real floor 75
    real ceiling 500
endform
list = Create Strings as file list: "files", folder$ + "/*.wav"
n = Get number of strings
for i to n
    selectObject: list
    name$ = Get string: i
    sound = Read from file: folder$ + "/" + name$
    pitch = To Pitch (ac): 0.01, floor, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, ceiling
    frames = Get number of frames
    out$ = folder$ + "/" + (name$ - ".wav") + ".praat"
    deleteFile: out$
    for f to frames
        t = Get time from frame number: f
        v = Get value in frame: f, "Hertz"
        if v = undefined
            v = 0
        endif
        appendFileLine: out$, fixed$ (t, 4), " ", fixed$ (v, 3)
    endfor
    removeObject: sound, pitch
endfor
removeObject: list
