@echo off
rem The whole night of a Cinderlattice game, for the BBS's event scheduler:
rem the game folder, then any of nightly's options, for example
rem   CL-NIGHT.BAT C:\BBS\DOORS\CINDER --publish C:\inetpub\wwwroot\cinderlattice
rem It runs the cinderlattice.exe beside this file; its status is the night's.
"%~dp0cinderlattice.exe" nightly %*
exit /b %ERRORLEVEL%
